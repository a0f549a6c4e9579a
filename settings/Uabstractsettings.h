// The five user settings behind one interface, kept in the registry
// (TPersistentSettings) or in memory (TMemoSettings); the settings window is a
// third implementation. Whole sets move between them with Assign.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class TSafeRegistry;

// The value names under the settings key.
extern const std::string PeriodValueName;     // "period"
extern const std::string TimeValueName;       // "time"
extern const std::string PositionValueName;   // "position"
extern const std::string AlphaValueName;      // "alpha"
extern const std::string SortOrderValueName;  // "sortOrder"

class TAbstractSettings {
public:
    virtual ~TAbstractSettings() = default;

    // Every implementation provides these two by calling the common definitions
    // here (TAbstractSettings::Assign), which use nothing but the getters and
    // setters: period, time, position, alpha, sort order, in this order.
    virtual void Assign(const TAbstractSettings &source) = 0;
    virtual bool IsEqual(const TAbstractSettings &other) const = 0;

    virtual int32_t GetPeriod() const = 0;
    virtual void SetPeriod(int32_t value) = 0;
    virtual int32_t GetTime() const = 0;
    virtual void SetTime(int32_t value) = 0;
    virtual int8_t GetPosition() const = 0;
    virtual void SetPosition(int8_t value) = 0;
    virtual int32_t GetAlpha() const = 0;
    virtual void SetAlpha(int32_t value) = 0;
    virtual int32_t GetSortOrder() const = 0;
    virtual void SetSortOrder(int32_t value) = 0;
};

// The settings in the registry, below HKEY_CURRENT_USER at the key path given.
// Every getter reads the registry anew and every setter writes at once; nothing
// is touched before the first of them.
class TPersistentSettings : public TAbstractSettings {
public:
    explicit TPersistentSettings(const std::string &keyPath);
    ~TPersistentSettings() override;

    void Assign(const TAbstractSettings &source) override;
    bool IsEqual(const TAbstractSettings &other) const override;
    int32_t GetPeriod() const override;
    void SetPeriod(int32_t value) override;
    int32_t GetTime() const override;
    void SetTime(int32_t value) override;
    int8_t GetPosition() const override;
    void SetPosition(int8_t value) override;
    int32_t GetAlpha() const override;
    void SetAlpha(int32_t value) override;
    int32_t GetSortOrder() const override;
    void SetSortOrder(int32_t value) override;

    // The accessor, made and opened (the key created when missing) on first call.
    virtual TSafeRegistry &GetRegistry() const;

private:
    mutable std::unique_ptr<TSafeRegistry> FRegistry;
    std::string FKeyPath;
};

// The settings in memory: the working copy the splash engine reads. No checks.
class TMemoSettings : public TAbstractSettings {
public:
    TMemoSettings() = default;

    void Assign(const TAbstractSettings &source) override;
    bool IsEqual(const TAbstractSettings &other) const override;
    int32_t GetPeriod() const override { return FPeriod; }
    void SetPeriod(int32_t value) override { FPeriod = value; }
    int32_t GetTime() const override { return FTime; }
    void SetTime(int32_t value) override { FTime = value; }
    int8_t GetPosition() const override { return FPosition; }
    void SetPosition(int8_t value) override { FPosition = value; }
    int32_t GetAlpha() const override { return FAlpha; }
    void SetAlpha(int32_t value) override { FAlpha = value; }
    int32_t GetSortOrder() const override { return FSortOrder; }
    void SetSortOrder(int32_t value) override { FSortOrder = value; }

private:
    // Zero until filled: the program always fills a new one by Assign first.
    int32_t FPeriod = 0;
    int32_t FTime = 0;
    int8_t FPosition = 0;
    int32_t FAlpha = 0;
    int32_t FSortOrder = 0;
};
