// The wizard's texts from the bundle's strings table, as Qt text.
#pragma once

#include <QString>
#include <initializer_list>
#include <string>

// The text for `key` in the chosen language (the key itself when the table lacks it).
QString localized(const char* key);
// The text for `key` with its one placeholder filled by `value`.
QString localizedFormat(const char* key, const std::string& value);
// The text for `key` with its placeholders filled by `values`, in order.
QString localizedFormat(const char* key, std::initializer_list<QString> values);
