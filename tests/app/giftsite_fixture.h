// A simulated gift site with one seller account, signed in through the
// client.
#pragma once

#include "giftsite_sim.h"
#include "giftsite_client.h"

#include <QTemporaryDir>
#include <memory>

// Builds a simulated gift site stocked with one seller account (password "pw123"), one sender and
// two products, starts it, and signs a client into it. Stock is static so that other fixtures can
// stock a site of their own the same way. The constructor runs the steps in a fixed order: stock,
// start, point the client at the site's domain, log in, then request both lists with index 0.
struct TGiftSiteFixture {
    QTemporaryDir Dir;
    TSimGiftSite Site;
    // Declared after Dir and Site, so it is destroyed before either of them.
    std::unique_ptr<TLipinWeb_Q42> Lipin;

    static void Stock(TSimGiftSite& Site) {
        Site.AddAccount(QStringLiteral("seller"), QStringLiteral("pw123"), 100000);
        Site.AddSender(QStringLiteral("seller"),
                       {7, QStringLiteral("王小二"), QStringLiteral("13800000001"),
                        QStringLiteral("浙江省"), QStringLiteral("杭州市"),
                        QStringLiteral("西湖区"), QStringLiteral("文三路88号")});
        Site.AddProduct({11,
                         QStringLiteral("圆通快递(拼多多专用)"),
                         QStringLiteral("圆通快递"),
                         250,
                         {},
                         true,
                         false});
        Site.AddProduct({13,
                         QStringLiteral("中通快递(通用)"),
                         QStringLiteral("中通快递"),
                         200,
                         {},
                         true,
                         true});
    }

    TGiftSiteFixture() {
        Stock(Site);
        Site.Start();
        // The client's Appset.ini lives in the temporary Dir, not in a shared folder.
        Lipin = std::make_unique<TLipinWeb_Q42>(Dir.filePath(QStringLiteral("Appset.ini")));
        Lipin->SetDomain(Site.Domain());
        Lipin->Login(QStringLiteral("seller"), QStringLiteral("pw123"), {});
        Lipin->getStorelistByID(0);
        Lipin->getExpressListByID(0);
    }
};
