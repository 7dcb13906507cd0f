# Turns the text of `fiscadesk-server --help` (standard input) into a man page: the template
# (-v template=FILE) with its lines %SYNOPSIS% and %COMMANDS% replaced by the commands'
# synopses and by each command with its description and options.
# The help text's layout: "Usage:", then per command its synopsis at two spaces of indent (longer
# ones go on further in, from "["), its description at six, its options at six from "--" with
# their text after a run of spaces or further in on the next lines; blank lines between commands.

function escape(text) {
    gsub(/\\/, "\\e", text)
    if (text ~ /^[.']/)
        text = "\\&" text
    return text
}
# Names and synopses: minus signs, not hyphens, so that they can be copied.
function literal(text) {
    text = escape(text)
    gsub(/-/, "\\-", text)
    return text
}
function trim(text) {
    sub(/^[ \t]+/, "", text)
    sub(/[ \t]+$/, "", text)
    return text
}
function addText(line) {
    text = (text == "" ? "" : text " ") trim(line)
}
# The text gathered: a paragraph of the command's description, or an option's text.
function flushText() {
    if (text != "")
        body = body (state == "option" ? "" : ".PP\n") escape(text) "\n"
    text = ""
}
function flushCommand() {
    flushText()
    if (synopsis != "") {
        program = synopsis
        sub(/ .*/, "", program)
        synopses = synopses ".PP\n.B " literal(program) "\n" literal(substr(synopsis, length(program) + 2)) "\n"
        commands = commands ".SS \"" literal(synopsis) "\"\n" body
    }
    synopsis = ""
    body = ""
}

/^Usage:/ { next }
/^[ \t]*$/ { flushText(); state = ""; next }
/^  [^ ]/ {
    flushCommand()
    synopsis = trim($0)
    state = "synopsis"
    next
}
/^ +\[/ && state == "synopsis" { synopsis = synopsis " " trim($0); next }
/^ +--/ {
    flushText()
    line = trim($0)
    name = line
    sub(/ .*/, "", name)
    body = body ".TP\n.B " literal(name) "\n"
    state = "option"
    addText(substr(line, length(name) + 1))
    next
}
/^       / && state == "option" { addText($0); next }
{
    if (state != "description")
        flushText()
    state = "description"
    addText($0)
}

END {
    flushCommand()
    if (synopses == "") {
        print "help_to_man: no command in the help text" > "/dev/stderr"
        exit 1
    }
    while ((getline line < template) > 0) {
        if (line == "%SYNOPSIS%")
            printf "%s", synopses
        else if (line == "%COMMANDS%")
            printf "%s", commands
        else
            print line
    }
}
