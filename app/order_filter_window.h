// The order filter's pop-up window and its controller. The controller shows
// the window modally under the "筛选订单" button and, on "筛选", reads the
// active page into a filter type and a list of values for
// ApplyOrderFilter (order_filter.h).
#pragma once

#include <QDateTime>
#include <QDialog>
#include <QStringList>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTimeEdit;

class TFrm_filter : public QDialog {
    Q_OBJECT

  public:
    explicit TFrm_filter(QWidget* Parent = nullptr);

    // Replaces the memo's text by the file's (a file dropped on the memo).
    bool LoadMemoFile(const QString& FileName);

    QPushButton* Button1; // "筛选"
    QPushButton* Button2; // "取消"
    QTabWidget* PageControl1;
    QPlainTextEdit* mm_Filter;
    QComboBox* cb_filterkey;
    QLineEdit* ed_key;
    QDateEdit* dt_startday;
    QTimeEdit* dt_starttime;
    QDateEdit* dt_endday;
    QTimeEdit* dt_endtime;
    QSpinBox* paystart;
    QSpinBox* payend;
    QSpinBox* se_disstart;
    QSpinBox* se_disend;

  protected:
    // Losing activation while shown closes the window as "取消" does.
    void changeEvent(QEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
};

class TFilterPopup {
  public:
    TFilterPopup();
    ~TFilterPopup();
    TFilterPopup(const TFilterPopup&) = delete;
    TFilterPopup& operator=(const TFilterPopup&) = delete;

    // Shows the window modally with its top-left corner at the screen point
    // (X, Y). True when closed with "筛选"; FilterType and FilterList are
    // filled then.
    bool popup(int X, int Y);
    // What "筛选" does: the active page's values into FilterType and
    // FilterList (and the period into StartTime and EndTime).
    void TakeValues();

    const QStringList& FilterList() const { return Filters; }
    int FilterType() const { return FFilterType; }
    // Writing sets the day and time pickers.
    QDateTime StartTime() const { return FStartTime; }
    void SetStartTime(const QDateTime& Value);
    QDateTime EndTime() const { return FEndTime; }
    void SetEndTime(const QDateTime& Value);
    // Set before showing: the discount page's tab is shown.
    bool DisCount() const { return FDisCount; }
    void SetDisCount(bool Value) { FDisCount = Value; }

    TFrm_filter* Window() const { return FWindow; }

  private:
    TFrm_filter* FWindow;
    QStringList Filters;
    int FFilterType = 0;
    QDateTime FStartTime, FEndTime;
    bool FDisCount = false;
};
