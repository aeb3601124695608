// Large answers waiting for their page to pull them in pieces through the channel-data
// fetch command. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace ostel::fw {

// Answers whose JSON text exceeds this go through the store; each fetch returns at most
// one piece, so no single reply message grows with the answer.
inline constexpr std::size_t kChannelInlineLimit = 4U << 20;
inline constexpr std::size_t kChannelPieceSize = 1U << 20;

class ChannelDataStore {
 public:
  struct Piece {
    std::string bytes;
    bool last = false;
  };

  std::uint64_t put(std::string webview_label, std::string text) {
    auto id = next_id_++;
    entries_.emplace(id, Entry{std::move(webview_label), std::move(text)});
    return id;
  }

  // The piece at offset; only the webview the answer belongs to may read it. The entry
  // goes away with its last piece.
  std::optional<Piece> take(std::uint64_t id, const std::string& webview_label,
                            std::size_t offset) {
    auto it = entries_.find(id);
    if (it == entries_.end() || it->second.webview_label != webview_label) return std::nullopt;
    const auto& text = it->second.text;
    if (offset > text.size()) return std::nullopt;
    Piece piece{text.substr(offset, kChannelPieceSize), offset + kChannelPieceSize >= text.size()};
    if (piece.last) entries_.erase(it);
    return piece;
  }

  void drop_webview(const std::string& webview_label) {
    std::erase_if(entries_, [&](const auto& e) { return e.second.webview_label == webview_label; });
  }

 private:
  struct Entry {
    std::string webview_label;
    std::string text;
  };
  std::uint64_t next_id_ = 1;
  std::map<std::uint64_t, Entry> entries_;
};

}  // namespace ostel::fw
