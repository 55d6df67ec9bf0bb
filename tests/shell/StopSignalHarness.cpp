// The application's end of a run, in a program of its own that a test can
// stop from outside: it launches with a reader's mark made while a merge
// holds the store's write lock (so the mark waits for the store), prints
// "pending <store file>" and runs until it is closed or stopped.

#include "app/model/ItemModel.h"
#include "app/model/MediaItem.h"
#include "app/shell/ZFAppDelegate.h"
#include "kit/foundation/Date.h"
#include "kit/platform/Platform.h"
#include "kit/store/ObjectContext.h"
#include "kit/store/PersistentStore.h"
#include "kit/store/Store.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Window.h"

#include <sqlite3.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

class PendingMarkDelegate : public ZFAppDelegate {
public:
    bool willFinishLaunching(kit::Application&, const kit::LaunchOptions&) override { return true; }
    bool didFinishLaunching(kit::Application&, const kit::LaunchOptions&) override
    {
        m_window = kit::Window::make(kit::Screen::main().bounds());
        m_window->makeKeyAndVisible();
        if (!kit::store::Store::setupAutoMigratingStore(makeItemModel(), "Zorvane.sqlite"))
            return fail("no store");
        const auto path = kit::store::Store::persistentStore()->path();

        // A merge of another connection holds the write lock.
        if (sqlite3_open(path.c_str(), &m_merge) != SQLITE_OK
            || sqlite3_exec(m_merge, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
            return fail("no lock");

        auto context = kit::store::Store::defaultContext();
        auto item = std::dynamic_pointer_cast<MediaItem>(context->insertNewObject(MediaItem::entityName()));
        item->setItemID("c1");
        item->setTitle("A comic");
        item->setCategory("comic");
        item->setCreated(kit::Date(1'700'000'000.0));
        item->setSectionTitle("2023111");
        item->setFavorite(true);
        item->setRead(true);
        // Refused while the merge writes: the mark waits for the store.
        if (kit::store::Store::saveToPersistentStoreWhenFree(context))
            return fail("saved at once");
        std::printf("pending %s\n", path.c_str());
        std::fflush(stdout);
        return true;
    }
    // Nothing from the network.
    void didBecomeActive(kit::Application&) override { }
    void willTerminate(kit::Application& application) override
    {
        // The merge ends while the run ends; the mark is written after it.
        finishMerge();
        ZFAppDelegate::willTerminate(application);
    }
    ~PendingMarkDelegate() override { finishMerge(); }

private:
    bool fail(const char* why)
    {
        std::printf("failed %s\n", why);
        std::fflush(stdout);
        return false;
    }
    void finishMerge()
    {
        if (!m_merge)
            return;
        sqlite3_exec(m_merge, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(m_merge);
        m_merge = nullptr;
    }

    std::shared_ptr<kit::Window> m_window;
    sqlite3* m_merge { nullptr };
};

} // namespace

int main(int argc, char** argv)
{
    return kit::platform::run(argc, argv, nullptr, [] { return std::make_shared<PendingMarkDelegate>(); });
}
