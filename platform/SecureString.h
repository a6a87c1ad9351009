// A secret (a password) held in memory locked against swapping and wiped when freed or
// overwritten. Never logged; copies are explicit.
#pragma once

#include <cstddef>
#include <string_view>

namespace platform {

class SecureString {
public:
    SecureString() = default;
    explicit SecureString(std::string_view text);
    ~SecureString();
    SecureString(SecureString&& other) noexcept;
    SecureString& operator=(SecureString&& other) noexcept;
    SecureString(const SecureString&) = delete;
    SecureString& operator=(const SecureString&) = delete;

    SecureString copy() const { return SecureString(view()); }
    std::string_view view() const { return {m_data, m_size}; }
    const char* data() const { return m_data != nullptr ? m_data : ""; }  // zero-terminated
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    // Adds to the end; a larger buffer is locked first and the old one wiped.
    void append(std::string_view text);
    // Wipes the contents; the locked buffer is kept for reuse.
    void clear();

private:
    char* m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

}  // namespace platform
