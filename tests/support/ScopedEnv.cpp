#include "ScopedEnv.h"

#include <cstdlib>
#include <utility>

#if defined(HALVORIX_TEST_QT_ENV)
#include <QByteArray>
#include <QtGlobal>
#endif

namespace {

// With Qt, its own calls: they take the lock Qt's readers of the environment
// (QStandardPaths, QProcessEnvironment) hold on worker threads.
std::optional<std::string> Get(const std::string &name) {
#if defined(HALVORIX_TEST_QT_ENV)
    if (!qEnvironmentVariableIsSet(name.c_str())) return std::nullopt;
    return qgetenv(name.c_str()).toStdString();
#else
    const char *value = std::getenv(name.c_str());
    if (!value) return std::nullopt;
    return std::string(value);
#endif
}

void Put(const std::string &name, const std::optional<std::string> &value) {
#if defined(HALVORIX_TEST_QT_ENV)
    if (value)
        qputenv(name.c_str(), QByteArray::fromStdString(*value));
    else
        qunsetenv(name.c_str());
#elif defined(_WIN32)
    // The C runtime's copy is what getenv reads; _putenv_s keeps the process's
    // environment block in step with it. An empty value removes the variable.
    _putenv_s(name.c_str(), value ? value->c_str() : "");
#else
    if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
    else
        ::unsetenv(name.c_str());
#endif
}

}  // namespace

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string> &value)
    : FName(std::move(name)), FOld(Get(FName)) {
    Put(FName, value);
}

ScopedEnv::~ScopedEnv() { Put(FName, FOld); }

void ScopedEnv::Set(const std::optional<std::string> &value) { Put(FName, value); }
