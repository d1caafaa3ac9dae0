#include "TalvoKit/Platform/Http.h"

#include "TalvoKit/Platform/CancellationError.h"
#include "TalvoKit/Platform/HttpError.h"
#include "TalvoKit/Platform/Text.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <curl/curl.h>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

namespace TalvoKit::Http {
namespace {

bool equalsIgnoringASCIICase(std::string_view a, std::string_view b) {
    const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// RFC 9110 token: what a method or a header name may be made of.
bool isToken(std::string_view text) {
    static constexpr std::string_view punctuation = "!#$%&'*+-.^_`|~";
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               punctuation.find(c) != std::string_view::npos;
    });
}

bool hasHeader(const Headers& headers, std::string_view name) {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& header) { return equalsIgnoringASCIICase(header.first, name); });
}

struct HeaderList {
    curl_slist* list = nullptr;
    HeaderList() = default;
    HeaderList(const HeaderList&) = delete;
    HeaderList& operator=(const HeaderList&) = delete;
    ~HeaderList() { curl_slist_free_all(list); }
    void append(const std::string& line) {
        curl_slist* grown = curl_slist_append(list, line.c_str());
        if (grown == nullptr)
            throw std::bad_alloc();
        list = grown;
    }
};

/// One request on its way through the engine. The calling thread builds it and waits for it to
/// be settled; the engine's thread drives it and settles it exactly once. Shared so that
/// whichever side lets go last frees the handle. Only plain data crosses between the threads:
/// the caller raises the exception itself.
struct Transfer {
    enum class State { pending, completed, failed, cancelled };

    CURL* easy = nullptr;
    HeaderList headerList;
    Response response;
    std::array<char, CURL_ERROR_SIZE> errorBuffer{};
    std::atomic<bool> cancelRequested = false;
    /// The body passed `maximumResponseBytes` and the transfer was ended (engine's thread only).
    bool oversized = false;
    /// The stall limit, and how much of the body came since the window being measured began
    /// (engine's thread only); no window before the body's first byte.
    std::chrono::duration<double> stallWindow{};
    std::size_t stallBytesPerSecond = 0;
    std::optional<std::chrono::steady_clock::time_point> windowStart;
    std::size_t windowBytes = 0;
    /// The body stalled and the transfer was ended (engine's thread only).
    bool stalled = false;

    std::mutex mutex;
    std::condition_variable settledChanged;
    State state = State::pending; // guarded by mutex
    int failureCode = 0;          // guarded by mutex
    std::string failureText;      // guarded by mutex

    Transfer() = default;
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
    ~Transfer() { curl_easy_cleanup(easy); }

    void settle(State outcome, int code = 0, std::string text = {}) {
        {
            std::lock_guard lock(mutex);
            state = outcome;
            failureCode = code;
            failureText = std::move(text);
        }
        settledChanged.notify_all();
    }

    /// Blocks until the engine has settled the transfer, then returns the response or throws.
    Response await() {
        std::unique_lock lock(mutex);
        settledChanged.wait(lock, [this] { return state != State::pending; });
        switch (state) {
        case State::completed:
            return std::move(response);
        case State::cancelled:
            throw CancellationError();
        default:
            throw HttpError(failureCode, failureText);
        }
    }
};

size_t receiveBody(char* data, size_t size, size_t count, void* user) {
    try {
        auto& transfer = *static_cast<Transfer*>(user);
        if (size * count > maximumResponseBytes - transfer.response.body.size()) {
            transfer.oversized = true;
            return 0;
        }
        transfer.response.body.append(data, size * count);
        if (!transfer.windowStart)
            transfer.windowStart = std::chrono::steady_clock::now();
        transfer.windowBytes += size * count;
        return size * count;
    } catch (...) {
        return 0; // libcurl ends the transfer with CURLE_WRITE_ERROR
    }
}

/// libcurl's progress callback, called at least once a second: ends a transfer whose body
/// brought too little over the last window.
int watchStall(void* user, curl_off_t /*downloadTotal*/, curl_off_t /*downloaded*/,
               curl_off_t /*uploadTotal*/, curl_off_t /*uploaded*/) {
    auto& transfer = *static_cast<Transfer*>(user);
    if (!transfer.windowStart)
        return 0;
    const auto now = std::chrono::steady_clock::now();
    if (now - *transfer.windowStart < transfer.stallWindow)
        return 0;
    const double expected = static_cast<double>(transfer.stallBytesPerSecond) * transfer.stallWindow.count();
    if (static_cast<double>(transfer.windowBytes) < expected) {
        transfer.stalled = true;
        return 1; // libcurl ends the transfer with CURLE_ABORTED_BY_CALLBACK
    }
    transfer.windowStart = now;
    transfer.windowBytes = 0;
    return 0;
}

size_t receiveHeader(char* data, size_t size, size_t count, void* user) {
    try {
        auto& headers = static_cast<Transfer*>(user)->response.headers;
        std::string_view line(data, size * count);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.remove_suffix(1);
        if (Text::hasPrefix(line, "HTTP/")) {
            headers.clear(); // a new status line: what came before was an interim 1xx response
        } else if (const auto colon = line.find(':'); colon != std::string_view::npos && colon > 0) {
            headers.emplace_back(std::string(line.substr(0, colon)),
                                 Text::trimmedBlanks(line.substr(colon + 1)));
        }
        return size * count;
    } catch (...) {
        return 0;
    }
}

/// The one transfer engine of the process: a curl multi handle driven by a thread of its own.
///
/// Connections live in the multi handle's connection cache and are only ever touched by that one
/// thread, which is how libcurl supports reusing connections for transfers that callers start
/// from many threads (a connection cache shared between threads through the share interface is
/// a documented libcurl limitation that can crash). The share object still carries the DNS cache
/// and TLS sessions; its locks guard the moments when a calling thread sets up or frees a handle.
class Engine {
public:
    static Engine& shared() {
        // Never destroyed: its thread serves until the process ends, so a request made while
        // other static objects are being torn down at exit still finds it.
        static auto* const engine = new Engine;
        return *engine;
    }

    CURLSH* shareHandle() const { return share; }

    /// Hands the transfer to the engine's thread.
    void submit(std::shared_ptr<Transfer> transfer) {
        {
            std::lock_guard lock(queueMutex);
            incoming.push_back(std::move(transfer));
        }
        curl_multi_wakeup(multi);
    }

    /// Makes the engine's thread look at its transfers now (after a cancellation request).
    void wake() { curl_multi_wakeup(multi); }

private:
    Engine() {
        if (const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK)
            throw HttpError(code, curl_easy_strerror(code));
        multi = curl_multi_init();
        share = curl_share_init();
        if (multi == nullptr || share == nullptr)
            throw HttpError(CURLE_FAILED_INIT, curl_easy_strerror(CURLE_FAILED_INIT));
        curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, 32L);
        curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &Engine::lockShare);
        curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Engine::unlockShare);
        curl_share_setopt(share, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        worker = std::thread([this] { run(); });
    }

    static void lockShare(CURL* /*handle*/, curl_lock_data data, curl_lock_access /*access*/, void* user) {
        static_cast<Engine*>(user)->shareLocks.at(static_cast<size_t>(data)).lock();
    }
    static void unlockShare(CURL* /*handle*/, curl_lock_data data, void* user) {
        static_cast<Engine*>(user)->shareLocks.at(static_cast<size_t>(data)).unlock();
    }

    void run() {
        for (;;) {
            std::vector<std::shared_ptr<Transfer>> fresh;
            {
                std::lock_guard lock(queueMutex);
                fresh.swap(incoming);
            }
            for (auto& transfer : fresh) {
                if (const CURLMcode code = curl_multi_add_handle(multi, transfer->easy); code != CURLM_OK) {
                    transfer->settle(Transfer::State::failed, CURLE_FAILED_INIT, curl_multi_strerror(code));
                    continue;
                }
                active.emplace(transfer->easy, std::move(transfer));
            }
            for (auto it = active.begin(); it != active.end();) {
                if (it->second->cancelRequested.load()) {
                    curl_multi_remove_handle(multi, it->first);
                    it->second->settle(Transfer::State::cancelled);
                    it = active.erase(it);
                } else {
                    ++it;
                }
            }

            int running = 0;
            curl_multi_perform(multi, &running);
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
                if (message->msg != CURLMSG_DONE)
                    continue;
                const auto found = active.find(message->easy_handle);
                if (found == active.end())
                    continue;
                const std::shared_ptr<Transfer> transfer = std::move(found->second);
                const CURLcode result = message->data.result; // read before the message goes stale
                active.erase(found);
                curl_multi_remove_handle(multi, transfer->easy);
                finish(*transfer, result);
            }
            // Sleeps until a socket is ready, libcurl's next timer, or a wake-up.
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
    }

    static void finish(Transfer& transfer, CURLcode result) {
        if (transfer.oversized || result == CURLE_FILESIZE_EXCEEDED) {
            transfer.settle(Transfer::State::failed, CURLE_FILESIZE_EXCEEDED,
                            curl_easy_strerror(CURLE_FILESIZE_EXCEEDED));
            return;
        }
        if (transfer.stalled) {
            transfer.settle(Transfer::State::failed, CURLE_ABORTED_BY_CALLBACK,
                            "la respuesta dejó de llegar: menos de " +
                                std::to_string(transfer.stallBytesPerSecond) + " bytes por segundo");
            return;
        }
        if (result != CURLE_OK) {
            std::string description(transfer.errorBuffer.data());
            while (!description.empty() && (description.back() == '\n' || description.back() == '\r'))
                description.pop_back();
            if (description.empty())
                description = curl_easy_strerror(result);
            transfer.settle(Transfer::State::failed, result, std::move(description));
            return;
        }
        long status = 0;
        curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
        transfer.response.status = static_cast<int>(status);
        transfer.settle(Transfer::State::completed);
    }

    CURLM* multi = nullptr;
    CURLSH* share = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> shareLocks;
    std::mutex queueMutex;
    std::vector<std::shared_ptr<Transfer>> incoming;   // guarded by queueMutex
    std::map<CURL*, std::shared_ptr<Transfer>> active; // the engine's thread only
    std::thread worker;
};

void check(CURLcode code) {
    if (code != CURLE_OK)
        throw HttpError(code, curl_easy_strerror(code));
}

long timeoutMilliseconds(std::chrono::duration<double> timeout) {
    // libcurl reads 0 as "no limit"; a limit that is already spent must still time out.
    const double milliseconds = std::ceil(timeout.count() * 1000.0);
    if (!(milliseconds >= 1.0))
        return 1;
    return milliseconds >= static_cast<double>(LONG_MAX) ? LONG_MAX : static_cast<long>(milliseconds);
}

void configure(Transfer& transfer, const Request& request, CURLSH* share) {
    if (!isToken(request.method))
        throw std::invalid_argument("HTTP method is not a token");
    for (const auto& [name, value] : request.headers) {
        if (!isToken(name))
            throw std::invalid_argument("HTTP header name is not a token");
        if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
            throw std::invalid_argument("HTTP header value holds a line break or NUL");
    }

    transfer.easy = curl_easy_init();
    if (transfer.easy == nullptr)
        throw HttpError(CURLE_FAILED_INIT, curl_easy_strerror(CURLE_FAILED_INIT));
    CURL* easy = transfer.easy;
    check(curl_easy_setopt(easy, CURLOPT_SHARE, share));
    check(curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.errorBuffer.data()));
    check(curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L));
    check(curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str()));
    check(curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https"));
    check(curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L));
    check(curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L));
    check(curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L));
    check(curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, timeoutMilliseconds(request.timeout)));
    // A body announced as too large is refused before a byte of it arrives.
    check(curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maximumResponseBytes)));
    // A model may think for minutes before the first byte; keep quiet connections alive.
    check(curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L));
    check(curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &receiveBody));
    check(curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer));
    check(curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &receiveHeader));
    check(curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer));
    transfer.stallWindow = request.stallWindow;
    transfer.stallBytesPerSecond = request.stallBytesPerSecond;
    check(curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &watchStall));
    check(curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer));
    check(curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L));

    const bool sendsBody = !request.body.empty() || request.method == "POST";
    if (sendsBody) {
        // The caller's request outlives the transfer (send blocks), so libcurl may read it in place.
        check(curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                               static_cast<curl_off_t>(request.body.size())));
        check(curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data()));
        if (request.method != "POST")
            check(curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str()));
    } else if (request.method == "HEAD") {
        check(curl_easy_setopt(easy, CURLOPT_NOBODY, 1L));
    } else if (request.method != "GET") {
        check(curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str()));
    }

    for (const auto& [name, value] : request.headers) {
        // "Name;" is libcurl's way to send a header with an empty value ("Name:" would remove it).
        std::string line = name;
        line += value.empty() ? ";" : ": ";
        line += value;
        transfer.headerList.append(line);
    }
    // Headers libcurl would otherwise add on its own: a form Content-Type for any body, and
    // "Expect: 100-continue" (a wasted round trip) for large ones.
    if (sendsBody && !hasHeader(request.headers, "Content-Type"))
        transfer.headerList.append("Content-Type:");
    if (!hasHeader(request.headers, "Expect"))
        transfer.headerList.append("Expect:");
    check(curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.headerList.list));
}

} // namespace

std::optional<std::string> Response::header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (equalsIgnoringASCIICase(key, name))
            return value;
    return std::nullopt;
}

Response send(const Request& request, const std::stop_token& stop) {
    if (stop.stop_requested())
        throw CancellationError();
    Engine& engine = Engine::shared();
    auto transfer = std::make_shared<Transfer>();
    configure(*transfer, request, engine.shareHandle());
    engine.submit(transfer);
    // Declared after `transfer` so that it is gone (and any running callback finished) first.
    std::stop_callback onStop(stop, [&transfer, &engine] {
        transfer->cancelRequested.store(true);
        engine.wake();
    });
    return transfer->await();
}

} // namespace TalvoKit::Http
