#pragma once

// Stands between SQLite and the files of every connection opened while it
// lives (it is then SQLite's default file system), so a test can make the
// writes of some files fail, as a full disk does, or hold a commit at its
// sync, as a slow disk does. Everything else goes to the real files. One at
// a time.

#include <sqlite3.h>

#include <functional>
#include <string_view>

namespace kit::testing {

class SqliteFileShim {
public:
    struct Hooks {
        // SQLITE_OK lets a write of the file through; any other answer is the
        // error the write fails with.
        std::function<int(std::string_view file)> write;
        // Runs before each sync of the file, on the syncing connection's thread.
        std::function<void(std::string_view file)> sync;
    };

    explicit SqliteFileShim(Hooks hooks)
    {
        s_hooks = std::move(hooks);
        s_real = sqlite3_vfs_find(nullptr);
        s_vfs = *s_real;
        s_vfs.zName = "zorvane-test-shim";
        s_vfs.szOsFile = int(sizeof(File)) + s_real->szOsFile;
        s_vfs.pNext = nullptr;
        s_vfs.xOpen = open;
        sqlite3_vfs_register(&s_vfs, 1);
    }
    ~SqliteFileShim()
    {
        sqlite3_vfs_unregister(&s_vfs);
        s_hooks = {};
    }
    SqliteFileShim(const SqliteFileShim&) = delete;
    SqliteFileShim& operator=(const SqliteFileShim&) = delete;

private:
    static inline Hooks s_hooks;
    static inline sqlite3_vfs* s_real = nullptr;
    static inline sqlite3_vfs s_vfs {};

    struct File {
        sqlite3_file base;
        sqlite3_file* real;
        const char* name; // SQLite keeps it unchanged until the file is closed
    };
    static sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }
    static std::string_view name(sqlite3_file* f)
    {
        const char* n = reinterpret_cast<File*>(f)->name;
        return n ? std::string_view(n) : std::string_view();
    }

    static int open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags)
    {
        auto* f = reinterpret_cast<File*>(file);
        f->real = reinterpret_cast<sqlite3_file*>(f + 1);
        f->name = name;
        const int rc = s_real->xOpen(s_real, name, f->real, flags, outFlags);
        f->base.pMethods = rc == SQLITE_OK ? &s_methods : nullptr;
        return rc;
    }

    static constexpr sqlite3_io_methods s_methods {
        3,
        [](sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); },
        [](sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return real(f)->pMethods->xRead(real(f), b, n, o); },
        [](sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
            const int answer = s_hooks.write ? s_hooks.write(name(f)) : SQLITE_OK;
            return answer != SQLITE_OK ? answer : real(f)->pMethods->xWrite(real(f), b, n, o);
        },
        [](sqlite3_file* f, sqlite3_int64 s) { return real(f)->pMethods->xTruncate(real(f), s); },
        [](sqlite3_file* f, int fl) {
            if (s_hooks.sync)
                s_hooks.sync(name(f));
            return real(f)->pMethods->xSync(real(f), fl);
        },
        [](sqlite3_file* f, sqlite3_int64* s) { return real(f)->pMethods->xFileSize(real(f), s); },
        [](sqlite3_file* f, int l) { return real(f)->pMethods->xLock(real(f), l); },
        [](sqlite3_file* f, int l) { return real(f)->pMethods->xUnlock(real(f), l); },
        [](sqlite3_file* f, int* r) { return real(f)->pMethods->xCheckReservedLock(real(f), r); },
        [](sqlite3_file* f, int op, void* a) { return real(f)->pMethods->xFileControl(real(f), op, a); },
        [](sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); },
        [](sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); },
        [](sqlite3_file* f, int p, int s, int e, void volatile** m) {
            return real(f)->pMethods->xShmMap(real(f), p, s, e, m);
        },
        [](sqlite3_file* f, int o, int n, int fl) { return real(f)->pMethods->xShmLock(real(f), o, n, fl); },
        [](sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); },
        [](sqlite3_file* f, int d) { return real(f)->pMethods->xShmUnmap(real(f), d); },
        [](sqlite3_file* f, sqlite3_int64 o, int n, void** p) { return real(f)->pMethods->xFetch(real(f), o, n, p); },
        [](sqlite3_file* f, sqlite3_int64 o, void* p) { return real(f)->pMethods->xUnfetch(real(f), o, p); },
    };
};

} // namespace kit::testing
