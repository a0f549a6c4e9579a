// The one catalogue of the program, made and loaded from the list file on first
// use and written back when the factory goes at program end.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Uimageslist.h"
#include "Uwritefailure.h"

class TFactory {
public:
    TFactory() = default;
    TFactory(const TFactory &) = delete;
    TFactory &operator=(const TFactory &) = delete;

    // Writes the list file when the catalogue was ever asked for, unless the
    // file was there but could not be read: it is left as it was rather than
    // replaced by a list that lacks its entries.
    virtual ~TFactory();
    virtual TImagesList *GetImagesList();
    // The workers the catalogue reads and adds pictures on (see
    // TImagesList::SetWorkPool); set before the catalogue is first asked for,
    // so that its load runs there too. It must outlive the factory's catalogue.
    void SetWorkPool(TWorkPool *pool);
    virtual std::string GetListFileName();
    // Writes the list file now, under the same rule as at the end; false when
    // nothing was written.
    virtual bool SaveImagesList();
    // How the last write of the list file went: none when it was written.
    const std::optional<TWriteFailure> &LastWriteFailure() const { return FWriteFailure; }
    // Told after every write of the list file, with its outcome.
    void SetWriteObserver(std::function<void(const std::optional<TWriteFailure> &)> observer) {
        FWriteObserver = std::move(observer);
    }

protected:
    // The catalogue before it is loaded (tests make one that fails to load).
    virtual std::unique_ptr<TImagesList> MakeImagesList() { return std::make_unique<TImagesList>(); }

private:
    void KeepUnreadListFile(const std::string &fileName, const char *reason);

    TWorkPool *FWorkPool = nullptr;
    std::unique_ptr<TImagesList> FImagesList;
    bool FKeepListFile = false;
    std::optional<TWriteFailure> FWriteFailure;
    TWriteFailure FUnreadFile;  // the list file that was there but could not be read
    std::function<void(const std::optional<TWriteFailure> &)> FWriteObserver;
};

TFactory *GetFactory();
// Whether the factory exists (GetFactory would make one).
bool HasFactory();
// Destroys the factory (writing the list file); safe when there is none.
void FreeFactory();

// The list file for a program living in appDirectory (ending with "/"):
// "images.lst" there for a program run from a folder of its own that takes new
// files (a build folder, an unpacked copy), otherwise, and always for an
// installed program, $XDG_DATA_HOME/halvorix/images.lst (default ~/.local/share).
// While that file does not exist yet, the catalogue is read from the
// "images.lst" beside the program.
std::string ListFileNameFor(const std::string &appDirectory);
// Whether appDirectory is where an install or the package put the program.
bool IsInstalledProgramFolder(const std::string &appDirectory);

// Makes GetListFileName() look at directory instead of the program's own
// (tests); an empty text restores the program's directory.
void SetAppDirectoryOverride(const std::string &directory);
