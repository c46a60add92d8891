// A small widget that gives the title tab strip a place to live until the
// window carries its own skinned caption: it tells the strip its size, hands
// it the mouse in strip coordinates, lets it paint into an off-screen image
// and repaints whenever the strip asks for it through OnRePaint.
#pragma once

#include "shared_types.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class TOstrelWin10TitleTabs;

class TTitleTabsHost : public QWidget {
  public:
    explicit TTitleTabsHost(QWidget* Parent = nullptr);
    ~TTitleTabsHost() override;

    // The strip itself: tabs, options and every event of its own.
    TOstrelWin10TitleTabs* TitleTabs() const { return FTitleTabs.get(); }

    // Appends a tab with this text and returns its index.
    int AddTab(const QString& Text);
    int TabCount() const;

    // The active tab (-1 for none). Writing goes through the strip's
    // TabIndex: it repaints when the index changes and reports the index
    // through OnActiveIndexChanged every time, also when it is unchanged.
    int TabIndex() const;
    void SetTabIndex(int Index);

    // A disabled strip ignores clicks but still paints.
    bool TabsEnabled() const;
    void SetTabsEnabled(bool Value);

    // Height of the strip in pixels at 100 % (the widget is that many pixels
    // high after scaling). Default 30.
    int StripHeight() const { return FStripHeight; }
    void SetStripHeight(int Value);

    // Fired whenever the strip reports its active index (a click on a tab,
    // SetTabIndex, closing or scrolling); Sender is the strip's core. The
    // host keeps the strip's own OnActiveIndexChanged to pass it on here:
    // set this one, not the strip's.
    std::function<void(TObject* Sender, int AIndex)> OnActiveIndexChanged;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void leaveEvent(QEvent* Event) override;

  private:
    std::unique_ptr<TOstrelWin10TitleTabs> FTitleTabs;
    int FStripHeight = 30;
};
