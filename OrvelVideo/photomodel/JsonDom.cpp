/*
 * Builds a JSON value from stream events by keeping a stack of pointers to the open containers. A
 * container is placed in its parent when it opens and is filled there. Once the stack is empty
 * again the value is complete and feed returns true, which for a plain scalar happens at once.
 */
#include "OrvelVideo/photomodel/JsonDom.h"

namespace orvel::jsonsax {

void DomReader::place(nlohmann::json item)
{
    if (stack_.empty()) {
        root_ = std::move(item);
        return;
    }
    auto& parent = *stack_.back();
    if (parent.is_array())
        parent.push_back(std::move(item));
    else
        parent[key_] = std::move(item);
}

bool DomReader::feed(const Event& event)
{
    using nlohmann::json;
    switch (event.kind) {
    case EventKind::key:
        // Keys inside a nested object overwrite this, which does no harm: that object was already
        // placed under its own key.
        key_ = std::string(event.text);
        return false;
    case EventKind::startObject:
    case EventKind::startArray: {
        // With the default limit of 64, the 65th nested start throws.
        if (static_cast<int>(stack_.size()) >= depthLimit_)
            throw JsonDecodeError("The JSON document is nested too deeply");
        if (stack_.empty())
            value.reset();
        json container = event.kind == EventKind::startObject ? json::object() : json::array();
        if (stack_.empty()) {
            root_ = std::move(container);
            stack_.push_back(&root_);
        } else {
            auto& parent = *stack_.back();
            json* placed = nullptr;
            if (parent.is_array()) {
                parent.push_back(std::move(container));
                placed = &parent.back();
            } else {
                placed = &(parent[key_] = std::move(container));
            }
            // The pointer stays valid because the parent receives no further child until this
            // container has closed.
            stack_.push_back(placed);
        }
        return false;
    }
    case EventKind::endObject:
    case EventKind::endArray:
        stack_.pop_back();
        break;
    case EventKind::null:
        place(nullptr);
        break;
    case EventKind::boolean:
        place(event.boolean);
        break;
    case EventKind::integer:
        place(event.integer);
        break;
    case EventKind::unsignedInteger:
        place(event.unsignedInteger);
        break;
    case EventKind::floating:
        place(event.floating);
        break;
    case EventKind::string:
        place(std::string(event.text));
        break;
    }
    if (!stack_.empty())
        return false;
    value = std::move(root_);
    root_ = nullptr;
    return true;
}

} // namespace orvel::jsonsax
