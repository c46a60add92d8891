// TWkePopupPage: the web view as a page in its own top-level pop-up window,
// created on first show, hideable, and closed without ever raising an error.
// The shop sign-ins set UserAgent, Headless, CookiePath, LocalStoragePath,
// OnLoadEnd and OnCreateView, then ShowWebPage, LoadUrl (or LoadHtml), set
// Caption and place the window (SetBoundsRect / PlaceWindow); in OnLoadEnd they
// read Cookie, HidePage and ClosePage (safe from inside the handler).
#pragma once

#include "web_core.h"

class TWkePopupPage : public TWkeWebCore {
  public:
    // Starts the engine on first use (its load error rises out of here).
    explicit TWkePopupPage(TObject* AOwner = nullptr);
    ~TWkePopupPage() override;

    // Creates the view when there is none (or its window is gone) and shows
    // it in its normal state unless Headless is True or Visible is False.
    void ShowWebPage();
    // Hides the window; the view keeps running.
    void HidePage();
    // Closes the view; never raises. May be called more than once and from
    // inside an event of this page.
    void ClosePage();

    // Places the view window at Left, Top with the given size, optionally
    // above all other windows, and shows it unless Headless (a shop sign-in
    // puts its window in the middle of ScreenWorkArea()).
    void PlaceWindow(int Left, int Top, int Width, int Height, bool TopMost);

    bool Visible() const { return FVisable; }
    void SetVisible(bool Value) { FVisable = Value; }

  private:
    bool FVisable = true;
};
