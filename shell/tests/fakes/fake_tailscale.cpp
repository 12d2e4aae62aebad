// Stand-in for the network client `tailscale`. It reads its answers from files in the folder it was
// started from (argv[0]'s folder) and appends every argument list it receives, as one JSON array a
// line, to "tailscale-calls.jsonl" there.
//
//   status --json  prints "tailscale-status.json.N" for the N-th status call (counting from 1) when
//                  that file exists, else "tailscale-status.json"; without either it prints nothing
//                  and exits 1.
//   up ...         "tailscale-up.json" {"exit": 1, "stdout": "...", "stderr": "...", "wait_for": "..."};
//                  without it, 0. With "wait_for" (a file name in the folder) it first writes
//                  "tailscale-up.waiting" there and waits until that file exists, so a test decides
//                  when the join call ends.
//   logout         exits 0.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

int count_status_calls(const fs::path& record) {
    std::ifstream file(record);
    std::string line;
    int count = 0;
    while (std::getline(file, line)) {
        auto call = nlohmann::json::parse(line, nullptr, false);
        if (call.is_array() && call.size() > 1 && call[1] == "status")
            ++count;
    }
    return count;
}

} // namespace

int main(int argc, char** argv) {
    fs::path folder = fs::path(argv[0]).parent_path();
    std::vector<std::string> arguments(argv + 1, argv + argc);
    std::ofstream(folder / "tailscale-calls.jsonl", std::ios::app)
        << nlohmann::json(arguments).dump() << "\n";

    if (arguments.size() < 2 || !arguments[0].starts_with("--socket=")) {
        std::cerr << "fake tailscale: expected --socket=PATH and a command\n";
        return 2;
    }
    const std::string& command = arguments[1];
    if (command == "status") {
        auto numbered = folder / ("tailscale-status.json." +
                                  std::to_string(count_status_calls(folder / "tailscale-calls.jsonl")));
        auto path = fs::exists(numbered) ? numbered : folder / "tailscale-status.json";
        if (!fs::exists(path))
            return 1;
        std::cout << read_file(path);
        return 0;
    }
    if (command == "up") {
        auto path = folder / "tailscale-up.json";
        if (!fs::exists(path))
            return 0;
        auto answer = nlohmann::json::parse(read_file(path));
        if (answer.contains("wait_for")) {
            std::ofstream(folder / "tailscale-up.waiting") << "1";
            while (!fs::exists(folder / answer["wait_for"].get<std::string>()))
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::cout << answer.value("stdout", "");
        std::cerr << answer.value("stderr", "");
        return answer.value("exit", 0);
    }
    if (command == "logout")
        return 0;
    std::cerr << "fake tailscale: unknown command " << command << "\n";
    return 2;
}
