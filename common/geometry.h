// Rectangles and points by their edges, as the windows and the web view
// place things: Right and Bottom lie just outside the rectangle.
#pragma once

#include <QRect>

struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    constexpr TRect() = default;
    constexpr TRect(int L, int T, int R, int B) : Left(L), Top(T), Right(R), Bottom(B) {}
    constexpr int Width() const { return Right - Left; }
    constexpr int Height() const { return Bottom - Top; }
    // Left and top edges inclusive, right and bottom exclusive.
    constexpr bool Contains(int X, int Y) const {
        return X >= Left && X < Right && Y >= Top && Y < Bottom;
    }
    constexpr bool operator==(const TRect&) const = default;
    QRect ToQRect() const { return QRect(Left, Top, Width(), Height()); }
    static TRect FromQRect(const QRect& R) {
        return TRect(R.x(), R.y(), R.x() + R.width(), R.y() + R.height());
    }
};

struct TPoint {
    int X = 0;
    int Y = 0;
    constexpr bool operator==(const TPoint&) const = default;
};
