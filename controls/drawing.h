// Stateless drawing procedures every owner-drawn control calls from its paint
// code: background of the parent, pictures and PNG resources, solid and
// gradient shapes, outlines, lines and one line of text. Each call sets up
// what it needs on the painter and leaves the painter's state as it found it.
#pragma once

#include "picture.h"
#include "graphics.h"

#include <QPainter>
#include <QPainterPath>

class QWidget;

enum TGradientStyle { gs_Horizontal = 0, gs_Vertical = 1, gs_Incline = 2, gs_NoGradient = 3 };

// Shape codes of the fill procedures; other values draw nothing.
enum : quint8 { shape_Rect = 0, shape_RoundRect = 1, shape_Ellipse = 2 };

// The part of the parent's own background and painting that lies under
// Control, at (0, 0) of the painter. Nothing when Control has no parent.
void CopyParentBackground(QPainter& DC, QWidget* Control);

// Loads the PNG resource Name into Picture; an empty resource leaves the
// picture as it is; a missing one raises EResNotFound.
void LoadPngResource(TPicture& Picture, const QString& Name);

void GdipDrawPicture(QPainter& DC, const TRect& Rect, const TPicture& Picture,
                     TDrawPictureStyle Style);
void GdipDrawResPicture(QPainter& DC, const TRect& Rect, const QString& ResName,
                        TDrawPictureStyle Style);
void GdipDrawPictureIndex(QPainter& DC, const TRect& Rect, const TPicture& Picture, int Index,
                          int Count);

// A closed rounded-rectangle path of four quarter arcs in squares of side d
// (21 when d is 20, with W and H taken one smaller) at the corners of
// (X, Y, W, H).
QPainterPath GdipRoundRectPath(const QRectF& Rect, int d);

void GdipFillShape(QPainter& DC, const TRect& Rect, quint8 Shape, TColor Color);
void GdipFillShapeAlpha(QPainter& DC, const TRect& Rect, quint8 Shape, TColor Color, int Alpha);
void GdipFillGradient(QPainter& DC, const TRect& Rect, quint8 Shape, TColor StartColor,
                      TColor EndColor, TGradientStyle Style);
// Outline of (Left, Top, Width, Height): a one-pixel pen covers column Right
// and row Bottom too.
void GdipDrawRect(QPainter& DC, const TRect& Rect, TColor Color, int PenWidth);
void GdipDrawRoundRect(QPainter& DC, const TRect& Rect, TColor Color, int PenWidth);
void GdipDrawLine(QPainter& DC, int x1, int y1, int x2, int y2, TColor Color, int PenWidth);
// One line of text, vertically centred, aligned by Alignment (taLeftJustify
// near, taRightJustify far, taCenter centre), ending in an ellipsis at a word
// boundary when it does not fit. Size in points: Font.Size x PixelsPerInch /
// 96 when the main form is Scaled; regular style; the font's colour.
void GdipDrawText(QPainter& DC, const TRect& Rect, const QString& Text, int Alignment,
                  const TFont& Font);

// The text cut to Width pixels with an ellipsis at its end; with WordBoundary
// the cut falls between words where the text has spaces.
QString ElideText(const QFontMetrics& Metrics, const QString& Text, int Width, bool WordBoundary);
