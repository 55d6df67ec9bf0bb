#pragma once

#include "app/shell/ZFViewController.h"

#include <string>

// The dashboard: the newest comic, short and news post.
class ZFDashboardViewController : public ZFViewController {
protected:
    explicit ZFDashboardViewController(std::string nibName = {});
    void viewDidLoad() override;
};
