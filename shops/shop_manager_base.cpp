/*
 * The shared part of the shop-platform manager. Most operations forward to the owned shop store.
 * The by-name operations find a shop and read it under one hold of the store's list, so a sign-in
 * on the worker thread cannot shift indexes in between. It also keeps the sign-in pop-up pages,
 * marking each one landed and then closed and freeing the closed ones at the next AddSignInPage.
 * The worker threads that sign-ins start are collected under a mutex and joined on demand.
 */
#include "shop_manager_base.h"

#include "popup_page.h"
#include "shop_requests.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <algorithm>
#include <stdexcept>

// The store is created here, so every forwarding member may dereference FShopDb without a check.
TShopManagerBase::TShopManagerBase() : FShopDb(std::make_unique<TShopDb>()), FDecode(true) {}

TShopManagerBase::~TShopManagerBase() = default;

void TShopManagerBase::doOnLogined() {
    if (OnShopLogin)
        OnShopLogin(this);
}

void TShopManagerBase::BeginDeliver() {}

void TShopManagerBase::EndDeliver() {}

void TShopManagerBase::LoadFromFile(const QString& fn) {
    FShopDb->LoadFromFile(fn);
}

void TShopManagerBase::ReloadShops() {
    FShopDb->ReloadShops();
}

void TShopManagerBase::DeleteDisabled() {
    FShopDb->DeleteDisabled();
}

void TShopManagerBase::DeleteShop(int Aindex) {
    FShopDb->DeleteShop(Aindex);
}

void TShopManagerBase::Deliver(const QString& spname, const TDeliverInfo& kdinfo,
                               TResultInfo& res) {
    // The hold lasts until return, so the shop at index stays the same while Deliver(int) runs.
    const auto hold = FShopDb->HoldList();
    const int index = GetShopIndexByName(spname);
    if (index >= 0)
        Deliver(index, kdinfo, res);
}

int TShopManagerBase::GetShopIndexByName(const QString& spname) const {
    return FShopDb->GetShopIndexByName(spname);
}

TShopInfo TShopManagerBase::getShopInfo(int Index) const {
    return FShopDb->getShopInfo(Index);
}

bool TShopManagerBase::FindShop(const QString& spname, TShopInfo& Shop) const {
    const auto hold = FShopDb->HoldList();
    const int index = GetShopIndexByName(spname);
    if (index < 0)
        return false;
    Shop = getShopInfo(index);
    return true;
}

TShopInfo TShopManagerBase::ShopByName(const QString& spname) const {
    TShopInfo shop;
    if (!FindShop(spname, shop))
        throw std::out_of_range(
            QStringLiteral("店铺“%1”不在店铺列表中，请先登录店铺").arg(spname).toStdString());
    return shop;
}

int TShopManagerBase::ShopCount() const {
    return FShopDb->ShopCount();
}

int TShopManagerBase::EnableCount() const {
    // One snapshot: the worker thread may add shops while we count.
    int n = 0;
    for (const TShopInfo& s : FShopDb->ShopList())
        n += s.Enabled ? 1 : 0;
    return n;
}

int TShopManagerBase::SelectCount() const {
    int n = 0;
    for (const TShopInfo& s : FShopDb->ShopList())
        n += s.Selected ? 1 : 0;
    return n;
}

TShopPlatform TShopManagerBase::Shoptype() const {
    return FShopDb->Shoptype();
}

void TShopManagerBase::SetShoptype(TShopPlatform Value) {
    FShopDb->SetShoptype(Value);
}

void TShopManagerBase::ShowLog(const QString& Text) {
    if (OnShowLog)
        OnShowLog(this, Text);
}

void TShopManagerBase::CheckShopsByName(
    const std::function<void(int Index, const TShopInfo& Shop)>& Check,
    const std::function<void()>& Pause) {
    // The names are copied first, and each shop is looked up again under its own hold. With two
    // shops of one name, the first shop is found both times, so Check sees it twice.
    QStringList names;
    for (const TShopInfo& shop : FShopDb->ShopList())
        names << shop.Name;
    for (const QString& name : names) {
        {
            // The hold sits in an inner block so that Pause runs with the list released.
            const auto hold = FShopDb->HoldList();
            const int i = GetShopIndexByName(name);
            if (i < 0)
                continue;
            Check(i, getShopInfo(i));
        }
        if (Pause)
            Pause();
    }
}

TWkePopupPage* TShopManagerBase::SignInPage() const {
    // Only the newest page counts: an older page that is still open yields nullptr if the newest
    // one is closed.
    return FPages.empty() || FPages.back().Closed ? nullptr : FPages.back().Page.get();
}

void TShopManagerBase::WaitForSignIns() {
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(FThreadsMutex);
        // Swapping under the lock and joining outside it lets a running worker call
        // StartSignInWorker without deadlock. A thread added during the wait goes into FThreads
        // and is not joined by this call.
        threads.swap(FThreads);
    }
    for (std::thread& t : threads)
        if (t.joinable())
            t.join();
}

TWkePopupPage* TShopManagerBase::AddSignInPage() {
    // Erasing an entry destroys its page, so a closed page's memory outlives its own handler until
    // the next sign-in opens a page.
    std::erase_if(FPages, [](const TSignInPage& p) { return p.Closed; });
    FPages.push_back({std::make_unique<TWkePopupPage>(nullptr), false, false});
    return FPages.back().Page.get();
}

bool TShopManagerBase::MarkLanded(TWkePopupPage* Page) {
    const auto entry = std::find_if(FPages.begin(), FPages.end(),
                                    [Page](const TSignInPage& p) { return p.Page.get() == Page; });
    // A second load report of a page that has already landed returns false here, so the landing
    // code runs once per page.
    if (!Page || entry == FPages.end() || entry->Landed)
        return false;
    entry->Landed = true;
    return true;
}

void TShopManagerBase::MarkClosed(TWkePopupPage* Page) {
    // An unknown page changes nothing; every entry holding Page is marked.
    for (TSignInPage& p : FPages)
        if (p.Page.get() == Page)
            p.Closed = true;
}

void TShopManagerBase::StartSignInWorker(std::function<void()> Body) {
    std::lock_guard<std::mutex> lock(FThreadsMutex);
    FThreads.emplace_back(std::move(Body));
}

void TShopManagerBase::CloseSignIns() {
    WaitForSignIns();
    // Every page still kept gets ClosePage, including pages already marked closed and not yet
    // freed.
    for (TSignInPage& p : FPages)
        p.Page->ClosePage();
}

void TShopManagerBase::ShowPopupSignInPage(TWkePopupPage* Page, const QString& Url,
                                           const QString& Caption, TOnLoadEndEvent OnLoadEnd,
                                           TOnCreateViewEvent OnCreateView) {
    Page->SetUserAgent(ShopUserAgent());
    Page->SetHeadless(false);
    // No earlier sign-in may survive in the page's cookies.
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/Cookies");
    QDir().mkpath(dir);
    QFile::remove(dir + QStringLiteral("/cookies.dat"));
    Page->SetCookiePath(dir);
    Page->SetLocalStoragePath(dir);
    Page->OnLoadEnd = std::move(OnLoadEnd);
    Page->OnCreateView = std::move(OnCreateView);
    Page->ShowWebPage();
    Page->SetPopupEnabled(true);
    Page->LoadUrl(Url);
    Page->SetCaption(Caption);
    // 900 rather than the width: the window stands 50 pixels right of the
    // middle.
    const TRect area = TWkeWebCore::ScreenWorkArea();
    // With a work area 1920 wide and 1040 high, x = (1920 - 900) / 2 = 510 and y = (1040 - 800) /
    // 2 = 120. The 1000-wide window then ends at 1510, 50 pixels past a centred placement at 460.
    // Both offsets are computed from the area's size alone, without adding its Left or Top.
    Page->PlaceWindow((area.Right - area.Left - 900) / 2, (area.Bottom - area.Top - 800) / 2, 1000,
                      800, true);
}
