// The program's registry accessor: no operation ever lets an error out. A failure
// gives false, 0, the caller's default or a write that did not happen; a change
// that failed in its file is kept for the caller to read (ChangeFailure). A valid
// flag, cleared by a failed change of root key or access mask, switches most
// operations off until a later change succeeds.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Uregistry.h"
#include "Uwritefailure.h"

class TSafeRegistry {
public:
    // Keeps the root key; nothing is made or opened yet.
    explicit TSafeRegistry(HKEY rootKey);
    virtual ~TSafeRegistry();
    TSafeRegistry(const TSafeRegistry &) = delete;
    TSafeRegistry &operator=(const TSafeRegistry &) = delete;

    virtual void SetAccess(uint32_t mask);
    virtual uint32_t GetAccess();
    virtual void SetRootKey(HKEY root);
    virtual HKEY GetRootKey();
    virtual bool OpenKey(const std::string &key, bool canCreate);
    virtual bool OpenKeyReadOnly(const std::string &key);
    virtual bool GetKeyNames(std::vector<std::string> &names);
    virtual bool GetValueNames(std::vector<std::string> &names);
    virtual TRegDataType GetDataType(const std::string &name);
    virtual bool DeleteValue(const std::string &name);
    virtual bool DeleteKey(const std::string &key);
    virtual std::string ReadString(const std::string &name, const std::string &defaultValue);
    virtual void WriteString(const std::string &name, const std::string &value);
    virtual bool ReadBool(const std::string &name, bool defaultValue);
    virtual void WriteBool(const std::string &name, bool value);
    virtual int32_t ReadInteger(const std::string &name, int32_t defaultValue);
    virtual void WriteInteger(const std::string &name, int32_t value);
    virtual double ReadFloat(const std::string &name, double defaultValue);
    virtual void WriteFloat(const std::string &name, double value);
    virtual bool ValueExists(const std::string &name);
    virtual bool KeyExists(const std::string &key);

    bool IsValid() const { return FValid; }
    // The first change through this accessor (a key opened or made, a value
    // written or deleted) that failed in the file holding it; none while every
    // change reached its file.
    const std::optional<TWriteFailure> &ChangeFailure() const { return FChangeFailure; }

private:
    // The store, made on first need with the accessor's root key.
    TRegistryStore &Registry();

    bool FValid = true;
    std::optional<TWriteFailure> FChangeFailure;
    std::unique_ptr<TRegistryStore> FRegistry;
    HKEY FRootKey;
};
