// A text held by many records and groups at once without a copy each: a
// view into a block of texts that every holder keeps alive. Automatic
// matching writes all its reasons into one block; a text of its own (notes
// of a manual match, a restored session) is a block by itself.
#pragma once

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace recon {

class SharedText {
public:
    SharedText() = default;
    SharedText(std::string_view text) { assign_own(text); }
    SharedText(const std::string& text) { assign_own(text); }
    SharedText(const char* text) { assign_own(text); }
    // Bytes [offset, offset + size) of a block.
    SharedText(const std::shared_ptr<const std::string>& block, size_t offset, size_t size)
        : data_(block, block->data() + offset), size_(size) {}

    std::string_view view() const { return {data_.get(), size_}; }
    operator std::string_view() const { return view(); }
    std::string str() const { return std::string(view()); }
    const char* data() const { return data_.get(); }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    void clear() {
        data_.reset();
        size_ = 0;
    }

    friend bool operator==(const SharedText& a, const SharedText& b) { return a.view() == b.view(); }
    friend bool operator==(const SharedText& a, std::string_view b) { return a.view() == b; }
    friend bool operator==(const SharedText& a, const std::string& b) { return a.view() == b; }
    friend bool operator==(const SharedText& a, const char* b) { return a.view() == b; }
    friend std::ostream& operator<<(std::ostream& os, const SharedText& t) { return os << t.view(); }

private:
    void assign_own(std::string_view text) {
        if (text.empty()) return;
        auto block = std::make_shared<const std::string>(text);
        data_ = std::shared_ptr<const char>(block, block->data());
        size_ = text.size();
    }

    std::shared_ptr<const char> data_;  // shares the block's ownership
    size_t size_ = 0;
};

}  // namespace recon
