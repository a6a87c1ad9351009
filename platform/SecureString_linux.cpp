/*
 * Keeps a secret in private anonymous pages and wipes them before they go back to the kernel. The
 * helpers map and unmap whole blocks; the class hands a block from one object to another or grows
 * it in append, the one place that allocates. A null pointer goes with a capacity of zero, the
 * state of a new or moved-from object, and release accepts it. Wiping covers the whole capacity
 * and not just the size in use.
 */
#include "platform/SecureString.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <new>
#include <utility>

namespace platform {
namespace {

size_t pageSize() {
    static const size_t size = [] {
        const long value = sysconf(_SC_PAGESIZE);
        return value > 0 ? static_cast<size_t>(value) : size_t{4096};
    }();
    return size;
}

// Whole pages of their own, so that locking and keeping them out of core dumps touches
// nothing else. A failed lock (a small RLIMIT_MEMLOCK) leaves the secret usable.
char* allocateLocked(size_t capacity) {
    void* memory = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        throw std::bad_alloc();
    }
    (void)mlock(memory, capacity);
    (void)madvise(memory, capacity, MADV_DONTDUMP);
    return static_cast<char*>(memory);
}

void release(char* data, size_t capacity) {
    if (data == nullptr) {
        return;
    }
    // Wiped before the unmap, while the pages are still ours; the compiler may not drop
    // explicit_bzero, as it could a memset of memory about to go.
    explicit_bzero(data, capacity);
    (void)munlock(data, capacity);
    (void)munmap(data, capacity);
}

}  // namespace

SecureString::SecureString(std::string_view text) {
    append(text);
}

SecureString::~SecureString() {
    release(m_data, m_capacity);
}

SecureString::SecureString(SecureString&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)),
      m_size(std::exchange(other.m_size, 0)),
      m_capacity(std::exchange(other.m_capacity, 0)) {}

SecureString& SecureString::operator=(SecureString&& other) noexcept {
    if (this != &other) {
        release(m_data, m_capacity);
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_capacity = std::exchange(other.m_capacity, 0);
    }
    return *this;
}

void SecureString::append(std::string_view text) {
    if (text.empty()) {
        return;
    }
    const size_t needed = m_size + text.size() + 1;  // and the terminating zero
    if (needed > m_capacity) {
        const size_t page = pageSize();
        // Doubling from one page keeps the size a whole number of pages: with 4096-byte pages,
        // 5000 bytes need 5001, so 4096 becomes 8192.
        size_t capacity = m_capacity == 0 ? page : m_capacity;
        while (capacity < needed) {
            capacity *= 2;
        }
        // Mapped before the old block is released, so a throw here leaves the old contents as they
        // were.
        char* data = allocateLocked(capacity);
        if (m_size > 0) {
            std::memcpy(data, m_data, m_size);
        }
        release(m_data, m_capacity);
        m_data = data;
        m_capacity = capacity;
    }
    std::memcpy(m_data + m_size, text.data(), text.size());
    m_size += text.size();
    m_data[m_size] = '\0';
}

void SecureString::clear() {
    if (m_data != nullptr) {
        explicit_bzero(m_data, m_capacity);
    }
    m_size = 0;
}

}  // namespace platform
