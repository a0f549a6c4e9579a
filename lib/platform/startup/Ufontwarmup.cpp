/*
 * Runs FcInit on a thread where Fontconfig is built in; otherwise FThread stays unjoinable.
 */
#include "Ufontwarmup.h"

#ifdef HALVORIX_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

TFontWarmup::TFontWarmup() {
#ifdef HALVORIX_HAVE_FONTCONFIG
    FThread = std::thread([] { FcInit(); });
#endif
}

TFontWarmup::~TFontWarmup() {
    if (FThread.joinable()) FThread.join();
}
