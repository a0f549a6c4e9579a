#include <QSocketNotifier>

#include "Usignalwatcher.h"

// Windows ends a program with the session's messages, which Qt delivers itself.
TSignalWatcher::TSignalWatcher(QObject *parent) : QObject(parent) {}

TSignalWatcher::~TSignalWatcher() = default;

void TSignalWatcher::ReadPipe() {}
