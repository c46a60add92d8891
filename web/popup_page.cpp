/*
 * Shows the web view as its own top-level window. ShowWebPage creates the view when needed and
 * replaces one whose window has gone. HidePage and PlaceWindow act on the live view. ClosePage and
 * the destructor close the view and swallow any exception.
 */
#include "popup_page.h"

#include <exception>

TWkePopupPage::TWkePopupPage(TObject* AOwner) : TWkeWebCore(AOwner) {
    FVisable = true;
}

TWkePopupPage::~TWkePopupPage() {
    ClosePage();
}

void TWkePopupPage::ShowWebPage() {
    if (theWebView && !WebViewHandle()) {
        // Its window was closed: release what is left of the old view.
        Wke().wkeDestroyWebView(theWebView);
        theWebView = nullptr;
    }
    if (!theWebView)
        CreateWebView();
    // The view is still created when Headless is True or Visible is False; only the show is
    // skipped.
    if (!theWebView || FHeadless || !FVisable)
        return;
    Wke().wkeShowWindow(theWebView, 1);
}

void TWkePopupPage::HidePage() {
    if (theWebView && WebViewHandle())
        Wke().wkeShowWindow(theWebView, 0);
}

void TWkePopupPage::ClosePage() {
    try {
        CloseWebView();
    } catch (const std::exception&) {
        // Closing a page never fails for its caller.
    } catch (...) {
    }
}

void TWkePopupPage::PlaceWindow(int Left, int Top, int Width, int Height, bool TopMost) {
    SetBoundsRect(TRect{Left, Top, Left + Width, Top + Height});
    SetTopMost(TopMost);
    if (theWebView && !FHeadless && FVisable)
        Wke().wkeShowWindow(theWebView, 1);
}
