#include "app/dashboard/ZFDashboardViewController.h"

ZFDashboardViewController::ZFDashboardViewController(std::string nibName)
    : ZFViewController(std::move(nibName))
{
}

void ZFDashboardViewController::viewDidLoad()
{
    // The dashboard's title label stays empty.
    ZFViewController::viewDidLoad();
}
