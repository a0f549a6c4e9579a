// What several benchmarks share: photo-like pictures, and counting how often and
// how long the process wakes.
#pragma once

#include <QEvent>
#include <QImage>
#include <QObject>
#include <string>
#include <vector>

// Gradients, soft waves and noise: compresses like a photo, not like a chart.
QImage PhotoLikePicture(int width, int height);

// Counts the timer and timer-fd events delivered anywhere in the program.
class TWakeCounter : public QObject {
public:
    long count = 0;
    bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() == QEvent::Timer || e->type() == QEvent::SockAct) ++count;
        return false;
    }
};

// The process's voluntary context switches so far and its CPU time in ms.
struct TProcessUsage {
    long voluntarySwitches = 0;
    double cpuMs = 0;
};
TProcessUsage ProcessUsage();

// The process's resident memory now, in MB (-1 when unknown).
double ResidentMb();

// Milliseconds on a monotonic clock since its first use in the program.
double Ms();

// The q-quantile (0.5 the median) of the samples, NaN when there are none.
double Quantile(std::vector<double> samples, double q);

// The smallest n (1 to 8) at which libjpeg's n/8 DCT scaling of a picture of
// size natural still covers fitted.
unsigned SmallestCoveringScale(QSize natural, QSize fitted);

// libjpeg on its own, with its standard file source: the header's width and
// height, and unless headerOnly the pixels as RGB32 rows at scaleNum/8 of the
// picture's size (libjpeg's DCT scaling); null when the file does not decode.
QImage RawJpegDecode(const std::string &path, bool headerOnly, int &w, int &h, unsigned scaleNum = 8);
