/*
 * Chooses the marker from the support-desk client's kept unread count.
 */
#include "app/screenbase/ZFUnreadMarker.h"

#include "kit/supportdesk/SupportDeskClient.h"

std::string unreadMarker()
{
    return kit::SupportDeskClient::shared()->unreadCount() >= 1 ? kUnreadMarker : "";
}
