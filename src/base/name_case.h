// File names compared without letter case, as the platform the console and
// its server were designed for compares them. One rule for every program of
// the project: two names are the same when they are equal after Unicode
// simple case folding (each character replaced by its one-character folding
// of CaseFolding.txt, statuses C and S), so "NC.TXT" finds "nc.txt",
// "ÎNCASĂRI.TXT" finds "încasări.txt" and "ΣΟΦΙΑ" finds "σοφια".
//
// Names are UTF-8. A byte that is not part of a valid UTF-8 sequence stands
// for itself: it matches only the same byte, never a character. Names are
// not normalised: a precomposed letter and its decomposed form differ.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace base {

// `name` with every character replaced by its simple case folding.
std::u32string FoldCase(std::string_view name);

// True when `a` and `b` are equal after simple case folding.
bool SameNameIgnoringCase(std::string_view a, std::string_view b);

// The entry of the folder `folder` that `name` stands for: `name` itself
// when the folder has an entry of exactly that name (or `name` is "." or
// ".."), else the entry whose name is the same ignoring case (the first in
// byte order when several are); nullopt when there is none or the folder
// cannot be read. Only names are compared: the entry may be of any kind.
std::optional<std::string> FindNameInFolder(const std::string& folder, std::string_view name);

}  // namespace base
