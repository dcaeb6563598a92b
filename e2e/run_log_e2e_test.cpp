// The run's line in --log's file: many doors on many nodes ending at once
// each leave one whole line; a log that cannot be written costs the caller
// nothing and is one line for the sysop.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "e2e/wire.h"

namespace korvane::e2e {
namespace {

// The ways a run ends, as the log names them.
enum class Way { viewed, declined, caller_gone, idle, time_up, no_ansi, error };
constexpr const char* way_words[] = {"viewed",  "declined", "caller-gone",         "idle",
                                     "time-up", "no-ansi",  "unreadable-drop-file"};
constexpr int way_count = 7;

// The fields of "2027-01-04 05:13:24 node=N user=U drop=KIND end=END
// status=S handle=H" by name, the date and time as "at"; none when the line
// has another form.
std::optional<std::map<std::string, std::string>> fields_of(const std::string& line) {
  static const char* const names[] = {"node", "user", "drop", "end", "status"};
  constexpr std::size_t at_size = std::string_view("2027-01-04 05:13:24").size();
  if (line.size() < at_size || line[4] != '-' || line[10] != ' ' || line[13] != ':')
    return std::nullopt;
  std::map<std::string, std::string> fields{{"at", line.substr(0, at_size)}};
  std::size_t from = at_size;
  for (const char* name : names) {
    const std::string key = std::string(" ") + name + "=";
    if (line.compare(from, key.size(), key) != 0) return std::nullopt;
    from += key.size();
    const std::size_t end = line.find(' ', from);
    if (end == std::string::npos) return std::nullopt;
    fields[name] = line.substr(from, end - from);
    from = end;
  }
  if (line.compare(from, 8, " handle=") != 0) return std::nullopt;
  fields["handle"] = line.substr(from + 8);
  return fields;
}

// A door on its own pty for node `node`, which ends as `way` says: a DOOR.SYS
// of its own naming the node on its line 4, or (for the error) --node and a
// drop file that is not there.
std::unique_ptr<Door> start_node(const SampleBbs& bbs, const std::filesystem::path& log, int node,
                                 Way way) {
  const std::string dir = "NODE" + std::to_string(node);
  std::filesystem::create_directory(bbs.dir() / dir);
  std::string door_sys = read_file(sample_bbs() / "synchronet" / "DOOR.SYS");
  door_sys = with_line(door_sys, 4, std::to_string(node));
  if (way == Way::time_up) door_sys = with_line(door_sys, 18, "1");  // a second left
  if (way == Way::no_ansi) door_sys = with_line(door_sys, 20, "NG");
  bbs.write(dir + "/DOOR.SYS", door_sys);
  Launch launch = bbs.launch();
  launch.args = {"--log", log.string()};
  if (way == Way::idle) launch.args.insert(launch.args.end(), {"--idle", "1"});
  if (way == Way::error)
    launch.args.insert(launch.args.end(), {"--node", std::to_string(node), dir + "/NO/DOOR.SYS"});
  else
    launch.args.push_back(dir + "/DOOR.SYS");
  launch.args.push_back("Midnight Harbor BBS");
  return std::make_unique<Door>(launch);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(RunLog, FiftyNodesEndingEveryWayAtOnceLeaveFiftyWholeLines) {
  constexpr int nodes = 50;
  SampleBbs bbs;
  const std::filesystem::path log = bbs.dir() / "korvane.log";
  std::vector<std::unique_ptr<Door>> doors;
  for (int node = 1; node <= nodes; ++node)
    doors.push_back(start_node(bbs, log, node, Way(node % way_count)));
  for (int node = 1; node <= nodes; ++node) {
    Door& door = *doors[node - 1];
    const Way way = Way(node % way_count);
    if (way == Way::no_ansi || way == Way::error) continue;
    ASSERT_TRUE(door.read_until(question, 10s)) << node << ": " << printable(door.output());
  }
  // The keys all go at once, so that the doors end together.
  for (int node = 1; node <= nodes; ++node) {
    Door& door = *doors[node - 1];
    switch (Way(node % way_count)) {
      case Way::viewed:
        door.send("y");
        break;
      case Way::declined:
        door.send("n");
        break;
      case Way::caller_gone:
        door.hang_up();
        break;
      default:
        break;
    }
  }
  for (int node = 1; node <= nodes; ++node) {
    if (Way(node % way_count) != Way::viewed) continue;
    Door& door = *doors[node - 1];
    ASSERT_TRUE(door.read_until(prompt, 10s)) << node;
  }
  for (int node = 1; node <= nodes; ++node)
    if (Way(node % way_count) == Way::viewed) doors[node - 1]->send("k");
  for (int node = 1; node <= nodes; ++node) {
    std::optional<Ending> ending = doors[node - 1]->wait(15s);
    ASSERT_TRUE(ending && ending->exited) << node;
  }

  const std::string text = read_file(log);
  EXPECT_TRUE(text.ends_with("\n"));
  std::vector<std::string> lines = lines_of(text);
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(nodes)) << text;
  std::map<int, std::string> ends;
  for (const std::string& line : lines) {
    std::optional<std::map<std::string, std::string>> field = fields_of(line);
    ASSERT_TRUE(field) << line;
    const int node = std::stoi((*field)["node"]);
    EXPECT_TRUE(ends.emplace(node, (*field)["end"]).second) << "node " << node << " twice";
    const Way way = Way(node % way_count);
    EXPECT_EQ((*field)["drop"], "DOOR.SYS") << line;
    EXPECT_EQ((*field)["status"], way == Way::no_ansi ? "1"
                                  : way == Way::error ? "2"
                                                      : "0")
        << line;
    if (way != Way::error) {
      EXPECT_EQ((*field)["handle"], "NIGHTHWK") << line;
    }
  }
  for (int node = 1; node <= nodes; ++node)
    EXPECT_EQ(ends[node], way_words[node % way_count]) << "node " << node;
}

// The caller's bytes and the status of one declined run, with --log FILE
// when it is given, stderr in `sysop_log`.
struct Declined {
  std::string output;
  int status = -1;
};
Declined run_declined(const SampleBbs& bbs, const std::string& log,
                      const std::filesystem::path& sysop_log) {
  Launch launch = bbs.launch();
  if (!log.empty()) launch.args = {"--log", log, bbs.chain_txt()};
  launch.sysop_log = sysop_log;
  Door door(launch);
  EXPECT_TRUE(door.read_until(question)) << printable(door.output());
  door.send("n");
  std::optional<Ending> ending = door.wait(10s);
  EXPECT_TRUE(ending && ending->exited);
  return {door.output(), ending ? ending->status : -1};
}

TEST(RunLog, ALogThatCannotBeWrittenCostsTheCallerNothing) {
  struct Case {
    const char* name;
    std::string log;  // "DIR": the BBS's directory
    std::string reason;
  };
  const Case cases[] = {
      {"a directory", "DIR", "Is a directory"},
      {"no such directory", "DIR/no/such/korvane.log", "No such file or directory"},
      {"a full file system", "/dev/full", "No space left on device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SampleBbs bbs;
    std::string log = c.log;
    if (log.starts_with("DIR")) log.replace(0, 3, bbs.dir().string());
    const Declined plain = run_declined(bbs, "", bbs.dir() / "plain.err");
    const Declined logged = run_declined(bbs, log, bbs.dir() / "sysop.err");
    EXPECT_EQ(logged.output, plain.output);
    EXPECT_EQ(logged.status, plain.status);
    EXPECT_EQ(read_file(bbs.dir() / "sysop.err"),
              "korvane: cannot append to the log " + log + ": " + c.reason + "\n");
  }
}

}  // namespace
}  // namespace korvane::e2e
