#pragma once

// Makes the application's own view classes known to interface files.
// Idempotent; main thread, before the first file naming them is loaded.
class ZFInterfaceClasses {
public:
    static void registerAll();
};
