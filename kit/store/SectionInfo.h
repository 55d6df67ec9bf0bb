#pragma once

#include "kit/store/FetchResults.h"

#include <memory>
#include <string>
#include <vector>

namespace kit::store {

class ManagedObject;

// One section of a fetched-results controller: the objects that share one
// value of the section key, in fetch order.
class SectionInfo {
public:
    SectionInfo(std::string name, size_t offset, size_t count, FetchResults results)
        : m_name(std::move(name))
        , m_offset(offset)
        , m_count(count)
        , m_results(std::move(results))
    {
    }

    // The section key's value as text; "" for objects without one.
    const std::string& name() const { return m_name; }
    size_t numberOfObjects() const { return m_count; }
    std::vector<std::shared_ptr<ManagedObject>> objects() const;

    // Where the section starts in the controller's fetched objects.
    size_t offset() const { return m_offset; }

private:
    std::string m_name;
    size_t m_offset { 0 };
    size_t m_count { 0 };
    FetchResults m_results;
};

} // namespace kit::store
