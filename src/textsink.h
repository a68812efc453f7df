// A text made in pieces, for the title and the description of a drawing,
// which can be as long as all its labels together.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

/// Where a text as long as all the labels together is made in pieces: the
/// maker appends to `text` and calls `piece` after each piece.  With a
/// `drain`, whatever has grown long is handed to it and cleared, so that
/// the whole text is never held (mervik-svg escapes it straight into its
/// document); without one, `text` ends holding all of it.
struct textsink {
  std::string text;
  void (*drain)(std::string_view) = nullptr;
  static constexpr size_t piecesize = 1 << 16;
  void piece() {
    if (drain && text.size() >= piecesize) flush();
  }
  /// Hands over what is left; the maker calls it at the end.
  void flush() {
    if (!drain) return;
    if (!text.empty()) drain(text);
    text.clear();
  }
};
