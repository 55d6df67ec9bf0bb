#pragma once

#include "app/shell/ZFViewController.h"

#include <string>

// The About page with its support links.
class ZFAboutViewController : public ZFViewController {
protected:
    explicit ZFAboutViewController(std::string nibName = {});
    void viewDidLoad() override;
};
