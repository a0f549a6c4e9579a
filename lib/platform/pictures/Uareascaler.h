// Scales a picture down by averaging, one source row at a time as a decoder
// gives them: each target pixel is the mean of the source area it covers, a
// source pixel it covers only in part counted by that part. No picture of the
// source's size is ever held, so a 60-megapixel photo decoded at a reduced
// scale streams straight into its fitted size.
#pragma once

#include <QImage>
#include <QSize>
#include <vector>

class TAreaScaler {
public:
    // target already has its size, no larger than source in either direction,
    // and the source rows' pixel format: 32-bit RGB or 8-bit grey (every byte
    // of a pixel is averaged).
    TAreaScaler(QSize source, QImage &target);

    // The next source row: source.width() pixels in the target's format. Rows
    // past the source's height are ignored. Throws nothing.
    void AddRow(const unsigned char *row) noexcept;

private:
    void EmitRow() noexcept;

    QImage &FTarget;
    int FBytes;         // bytes a pixel
    int FSourceWidth, FSourceHeight;
    // For target column x, the source pixels at FIndex[x * FTaps + k] (float
    // offsets in a row) with weights FWeight[x * FTaps + k], k below FTaps.
    int FTaps;
    std::vector<int> FIndex;
    std::vector<float> FWeight;
    std::vector<float> FSourceRow;  // the current source row as floats
    std::vector<float> FRow;  // the current source row, scaled across
    std::vector<float> FSum;  // the target row being gathered
    double FRowStep;          // source rows a target row covers
    float FNorm;              // 1 / source pixels a target pixel covers
    int FIn = 0, FOut = 0;    // source rows taken, target rows written
};
