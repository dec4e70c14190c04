#pragma once

#include "OrvelCore/support/JsonSax.h"

#include <nlohmann/json.hpp>
#include <vector>

namespace orvel::jsonsax {

// Collects one value of the event stream into a DOM, for the small members
// (recipes, records) of documents that are otherwise streamed. At most
// `depthLimit` levels deep.
class DomReader : public ValueReader {
public:
    explicit DomReader(const std::string& /*path*/ = "", int depthLimit = 64) : depthLimit_(depthLimit) {}
    bool feed(const Event& event) override;
    // Set once the value is complete; reset by the next value fed.
    std::optional<nlohmann::json> value;

private:
    void place(nlohmann::json item);

    int depthLimit_;
    std::vector<nlohmann::json*> stack_;
    std::string key_;
    nlohmann::json root_;
};

// Hands every element of an array to a fresh element reader made by
// `Element(path)` and keeps what `take(reader)` returns.
template <class Element, class Result, class Take> class ArrayReader : public ValueReader {
public:
    ArrayReader(std::string path, Take take) : path_(std::move(path)), take_(std::move(take)) {}
    bool feed(const Event& event) override
    {
        if (!started_) {
            if (event.kind != EventKind::startArray)
                jsonfields::wrongType(path_, "an array");
            started_ = true;
            items.clear();
            return false;
        }
        if (!element_) {
            if (event.kind == EventKind::endArray) {
                started_ = false;
                complete = true;
                return true;
            }
            element_.emplace(jsonfields::childPath(path_, std::to_string(items.size())));
        }
        if (element_->feed(event)) {
            items.push_back(take_(*element_));
            element_.reset();
        }
        return false;
    }
    std::vector<Result> items;
    bool complete = false;

private:
    std::string path_;
    Take take_;
    std::optional<Element> element_;
    bool started_ = false;
};

} // namespace orvel::jsonsax
