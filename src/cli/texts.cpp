/*
 * Defines the request-notation text that -help writes on standard output after the usage listing
 * on standard error.
 */
#include "cli/texts.h"

namespace cli {

// One constant built from adjacent literals, so printing it needs no assembly; its examples show a
// bare request, two requests in a row, a typed parameter as key:type=value and a parameter read
// from a source in parentheses.
constexpr std::string_view requestNotationHelp =
    "\n"
    "# Request Notation\n"
    "\n"
    "One or more requests can be appended to the command line. These requests\n"
    "are sent to the client after connection. The results are collected and\n"
    "printed as a list.\n"
    "\n"
    "A single, simple request:\n"
    "\n"
    "  ./lvctl build.revision\n"
    "   \n"
    "Two simple requests:\n"
    "   \n"
    "  ./lvctl build.version build.revision\n"
    "\n"
    "Requests can have parameters. Parameters are associated with the prior\n"
    "request. Parameters should be coerced or read from a structured source:\n"
    "\n"
    "A request with a coerced boolean parameter:\n"
    "\n"
    "  ./lvctl scheduler.setenabled enabled:boolean=true\n"
    "\t\n"
    "A request with a parameter read from a structured source:\n"
    "\n"
    "  ./lvctl eventstore.store events=(plist:https://lumivane.example/lvctl/examples/events.plist)\n"
    "\n"
    "Full documentation is available at <https://lumivane.example/lvctl/docs/>\n";

}  // namespace cli
