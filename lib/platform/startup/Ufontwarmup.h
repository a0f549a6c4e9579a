// The desktop's font configuration is read when the first text is laid out:
// some milliseconds of parsing and cache reading in the middle of building the
// settings window. A warm-up started before the application object reads it on
// a thread of its own meanwhile, so the window finds it done. (Fontconfig is
// thread-safe, and whoever comes second finds the work done; on Windows there
// is nothing to read.)
#pragma once

#include <thread>

class TFontWarmup {
public:
    TFontWarmup();
    ~TFontWarmup();  // waits for the thread, which is long done by then
    TFontWarmup(const TFontWarmup &) = delete;
    TFontWarmup &operator=(const TFontWarmup &) = delete;

private:
    std::thread FThread;
};
