#pragma once

#include "kit/ui/InterfaceOwner.h"
#include "kit/ui/View.h"

#include <string>

namespace kit {

// A view a collection view hands out again by reuse identifier: headers,
// footers and (through CollectionViewCell) cells.
class CollectionReusableView : public View, public InterfaceOwner {
public:
    static std::shared_ptr<CollectionReusableView> make(const Rect& frame = {});

    const std::string& reuseIdentifier() const { return m_reuse_identifier; }
    void setReuseIdentifier(const std::string& identifier) { m_reuse_identifier = identifier; }
    // Called by the collection view when it hands the view out again.
    virtual void prepareForReuse() { }

protected:
    CollectionReusableView() = default;

private:
    std::string m_reuse_identifier;
};

} // namespace kit
