#pragma once
// How the DDE names reach the desktop's session bus. A DDE service becomes a bus name and a
// topic an object path, both made of the name's text: letters are upper-cased (DDE names compare without regard to
// case), digits are kept except at the start, and every other byte is written "_" and two
// hexadecimal digits, so any name maps to one well-formed bus name or path element and back.
//
//   service "ORLOTVN"  ->  bus name  "org.orlotvn.dde.ORLOTVN"
//   topic   "ORLOTVN"  ->  object    "/org/orlotvn/dde/ORLOTVN"
//   topic   "DIAL"     ->  object    "/org/orlotvn/dde/DIAL"
//   topic   " MY WORK" ->  object    "/org/orlotvn/dde/_20MY_20WORK"
//
// Every topic object offers the interface "org.orlotvn.Dde":
//   Initiate()                     opens the caller's conversation on the topic
//   Execute(s command) -> b        runs a command; true for a positive acknowledgement
//   Request(s item) -> (b, s)      answers an item; false when there is no data
//   Terminate()                    ends the caller's conversation
// The caller is known by its unique bus name: one connection holds one conversation, and a
// conversation ends when its connection leaves the bus. Only callers of the program's own
// account are served: on a bus that other accounts may use, theirs are refused.
#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* kDdeBusPrefix = "org.orlotvn.dde.";
inline constexpr const char* kDdeObjectRoot = "/org/orlotvn/dde";
inline constexpr const char* kDdeInterface = "org.orlotvn.Dde";
// The shell's topic: "[open("path")]" opens a database in the running program.
inline constexpr const char* kDdeSystemTopic = "SYSTEM";

// Error names of refused calls.
inline constexpr const char* kDdeErrorBusy = "org.orlotvn.Dde.Error.Busy";
inline constexpr const char* kDdeErrorUnknownTopic = "org.orlotvn.Dde.Error.UnknownTopic";
inline constexpr const char* kDdeErrorNoConversation = "org.orlotvn.Dde.Error.NoConversation";
inline constexpr const char* kDdeErrorInvalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";
// A caller of another operating-system account than the program's own.
inline constexpr const char* kDdeErrorAccessDenied = "org.freedesktop.DBus.Error.AccessDenied";

// The bus name of a DDE service.
std::string DdeBusName(std::string_view service);
// The object path of a topic.
std::string DdeObjectPath(std::string_view topic);
// The topic of an object path under the root; false for a path that names no topic.
bool DdeTopicFromPath(std::string_view path, std::string& topic);

// The shell's open command for a path: [open("path")], a double quote in the path doubled.
std::string DdeShellOpenCommand(std::string_view path);
// One command of the shell's topic: its name and its quoted arguments.
struct ADdeShellCommand {
    std::string name;
    std::vector<std::string> args;
};
// Splits "[open("a")][print("b")]" into its commands; false when the text is not of that form.
bool ParseDdeShellCommands(std::string_view text, std::vector<ADdeShellCommand>& commands);
