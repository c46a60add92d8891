// Helpers of the control-set tests: screen metrics set for one test, images
// filled with a known colour and pixel checks by TColor.
#pragma once

#include "graphics.h"
#include "test_util.h"

#include <QImage>
#include <gtest/gtest.h>

// Sets PixelsPerInch and Scaled for the life of the object.
class TMetricsScope {
  public:
    TMetricsScope(int Ppi, bool Scaled = true)
        : FOldPpi(TScreenMetrics::PixelsPerInch()), FOldScaled(TScreenMetrics::MainFormScaled()) {
        TScreenMetrics::SetPixelsPerInch(Ppi);
        TScreenMetrics::SetMainFormScaled(Scaled);
    }
    ~TMetricsScope() {
        TScreenMetrics::SetPixelsPerInch(FOldPpi);
        TScreenMetrics::SetMainFormScaled(FOldScaled);
    }

  private:
    int FOldPpi;
    bool FOldScaled;
};

inline QImage FilledImage(int W, int H, TColor Color) {
    QImage Img(W, H, QImage::Format_ARGB32);
    Img.fill(ToQColor(Color));
    return Img;
}

// The pixel as a TColor (red in the low byte), alpha dropped.
inline TColor PixelColor(const QImage& Img, int X, int Y) {
    const QRgb P = Img.pixel(X, Y);
    return TColor(qRed(P)) | TColor(qGreen(P)) << 8 | TColor(qBlue(P)) << 16;
}

inline ::testing::AssertionResult PixelIs(const QImage& Img, int X, int Y, TColor Expected) {
    const TColor Got = PixelColor(Img, X, Y);
    if (Got == Expected)
        return ::testing::AssertionSuccess();
    // Each value goes into the message on its own, so the hex digits are
    // formatted here.
    auto Hex = [](TColor C) { return QStringLiteral("%1").arg(C, 6, 16, QLatin1Char('0')); };
    return ::testing::AssertionFailure()
           << "pixel (" << X << ", " << Y << ") is 0x" << Hex(Got).toStdString() << ", expected 0x"
           << Hex(Expected).toStdString();
}

inline void PrintTo(const TRect& R, std::ostream* Os) {
    *Os << "(" << R.Left << ", " << R.Top << ", " << R.Right << ", " << R.Bottom << ")";
}
