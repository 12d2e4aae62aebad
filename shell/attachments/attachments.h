// Attachments opened from the desktop: downloaded with the system's curl into a private folder
// of their own and handed to the system's opener. The access key reaches curl only on its
// standard input.
#pragma once

#include "support/environment.h"
#include "support/process.h"
#include "support/result.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace mirovela::attachments {

namespace messages {
inline constexpr std::string_view not_http = "Вложения можно получать только по HTTP или HTTPS";
inline constexpr std::string_view bad_token = "Неверный ключ доступа";
inline constexpr std::string_view no_folder = "Не удалось создать временную папку";
inline constexpr std::string_view not_started = "Не удалось запустить загрузку";
inline constexpr std::string_view token_not_passed = "Не удалось передать ключ доступа";
inline constexpr std::string_view not_awaited = "Не удалось дождаться загрузки";
inline constexpr std::string_view not_downloaded = "Не удалось скачать вложение";
inline constexpr std::string_view not_opened = "Не удалось открыть вложение";
inline constexpr std::string_view no_application = "Системное приложение не смогло открыть вложение";
} // namespace messages

// The longest file name the file systems take, and the longest ending kept as an extension when a
// name is shortened to fit.
inline constexpr std::size_t max_file_name_bytes = 255;
inline constexpr std::size_t max_extension_bytes = 32;

// How long the opener is given to fail before the file counts as opened: an opener that is still
// running has started the file's application in the foreground.
inline constexpr std::chrono::milliseconds opener_wait = std::chrono::seconds(2);

// Downloads older than this are removed by the next download.
inline constexpr std::chrono::seconds kept_for = std::chrono::hours(24 * 7);

// <temporary folder>/Mirovela/attachments
std::filesystem::path attachment_folder(const Environment& environment);
// The URL begins with "http://" or "https://" and carries no control character.
Result<void> check_url(std::string_view url);
// The last part of the name taken as a path, made safe to use as one file name (control
// characters replaced, bidirectional controls removed) and shortened to fit the file system on a
// character boundary, keeping its extension.
std::string clean_file_name(std::string_view filename);

// When curl gives up on a server: no connection within `connect`, or fewer than
// `slowest_bytes_per_second` on average for `stalled_for` (a server that answers nothing, or
// trickles). Either ends the download with its error.
struct DownloadLimits {
    std::chrono::seconds connect = std::chrono::seconds(30);
    std::uint32_t slowest_bytes_per_second = 1024;
    std::chrono::seconds stalled_for = std::chrono::seconds(60);
};

// The downloads of this process: numbered so that their folders never meet, limited, and their
// curl processes kept in one group, which the shell ends when it quits.
struct Downloads {
    std::atomic<std::uint64_t> next = 0;
    DownloadLimits limits;
    ChildGroup running;
};

// Marks a download's folder while curl writes into it; the folder itself is locked meanwhile.
inline constexpr char in_progress_marker[] = ".downloading";

// Downloads the file into a folder of its own, opens it and answers its path. Blocks until the
// download has finished and the opener has ended or run for `opener_wait`. While curl runs, the folder holds
// the marker above and is locked (flock) by this process, so an abandoned download is told apart from a
// finished one and from one still running.
Result<std::string> download_and_open(const Environment& environment, Downloads& downloads,
                                      std::string_view url, std::string_view token,
                                      std::string_view filename);

// Start-up clean-up: removes the downloads that a process ended in the middle of (quitting
// abandons running downloads), that is every download folder of this shell that still holds the
// marker and that no running download has locked. Only real folders owned by this user and named
// as the shell names them are touched; links are never followed. Finished downloads stay (until
// the seven-day clean-up). Never fails; does nothing when the attachment folder is missing or
// refused.
void remove_abandoned_downloads(const Environment& environment);

} // namespace mirovela::attachments
