// Words as the calls that start a program take them: pointers to zero-terminated
// strings, ended by a null entry. It holds its own copies of the words, so the array is
// valid for as long as the object lives.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace platform {

class ArgumentVector {
public:
    explicit ArgumentVector(std::vector<std::string> words) : m_words(std::move(words)) {
        m_pointers.reserve(m_words.size() + 1);
        for (std::string& word : m_words) {
            m_pointers.push_back(word.data());
        }
        m_pointers.push_back(nullptr);
    }
    // A copy would point into the words of the original.
    ArgumentVector(const ArgumentVector&) = delete;
    ArgumentVector& operator=(const ArgumentVector&) = delete;

    char* const* data() const { return m_pointers.data(); }

private:
    std::vector<std::string> m_words;
    std::vector<char*> m_pointers;
};

}  // namespace platform
