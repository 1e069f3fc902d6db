# fish completion for lvctl
# Written by tools/docgen from completions/lvctl.fish.in and lvctl's own tables: edit those.

# True when the word at the cursor is a request word. The options end at the first word that is
# not one, or after "--"; a text option without "=" takes the next word as its value. While the
# words before the cursor are all options, the word at the cursor is the first request word unless
# it begins with a dash or is such a value.
function __lvctl_request_word
    set -l tokens (commandline -opc)
    set -e tokens[1]
    set -l value_next 0
    for token in $tokens
        if test $value_next = 1
            set value_next 0
            continue
        end
        switch $token
            case --
                return 0
            case '-?*=*'
            case '-?*'
                if contains -- (string replace -r -- '^--?' '' $token) client-certificate client-key debug file-configuration format from-file-configuration netrc pinned-key to-file-configuration u url
                    set value_next 1
                end
            case '*'
                return 0
        end
    end
    test $value_next = 0; and not string match -q -- '-*' (commandline -ct)
end

# After file:// the path $path, completed as an absolute one: lvctl reads file://NAME as the host
# NAME. Fish keeps what was typed as the start of every candidate, so ~ and a relative name,
# which would have to be rewritten, get none. A unique file ends the word with its ")".
function __lvctl_file -a head path
    string match -q -- '/*' $path; or test -z "$path"; or return
    test -n "$path"; or set path /
    set -l names (__fish_complete_path $path | string split -f1 \t)
    if test (count $names) = 1; and not string match -q -- '*/' $names[1]
        set names[1] $names[1]')'
    end
    printf '%s\n' $head$names
end

# A request word: after name: the types, after =( the sources, after the source a file:/// path.
function __lvctl_notation
    set -l word (string replace -r -- '^[\'"]' '' (commandline -ct))
    if string match -q -- '*=*' $word
        set -l key (string split -m1 = -- $word)[1]
        set -l value (string split -m1 = -- $word)[2]
        string match -q -- '(*' $value; or return
        set -l source_location (string sub -s 2 -- $value)
        if string match -q -- '*:*' $source_location
            set -l head $key'=('(string split -m1 : -- $source_location)[1]':'
            set -l location (string split -m1 : -- $source_location)[2]
            if string match -q -- 'file://*' $location
                __lvctl_file $head'file://' (string sub -s 8 -- $location)
            else
                printf '%s\n' $head'file:///'
            end
        else
            set -l sources raw text json plist
            printf '%s\n' $key'=('$sources':'
        end
    else if string match -q -- '*:*' $word
        set -l types string boolean integer date real
        printf '%s\n' (string split -m1 : -- $word)[1]':'$types'='
    end
end

complete -c lvctl -n __lvctl_request_word -f -a '(__lvctl_notation)'
complete -c lvctl -n 'not __lvctl_request_word' -o as-file-configuration -l as-file-configuration -d 'Use file configuration to apply requests without responses (macOS only).'
complete -c lvctl -n 'not __lvctl_request_word' -o authenticate-on-connect -l authenticate-on-connect -d 'Authenticate after connecting before requests.'
complete -c lvctl -n 'not __lvctl_request_word' -o browse -l browse -d 'List clients in the local DNS Service Discovery (dnssd://) domain.'
complete -c lvctl -n 'not __lvctl_request_word' -o cert-create -l cert-create -d 'Reserved for Tarnwick.'
complete -c lvctl -n 'not __lvctl_request_word' -o client-certificate -l client-certificate -r -F -d 'Path to client PEM encoded X.509 certificate'
complete -c lvctl -n 'not __lvctl_request_word' -o client-key -l client-key -r -F -d 'Path to client PEM encoded X.509 key'
complete -c lvctl -n 'not __lvctl_request_word' -o debug -l debug -r -F -d 'Path to write debugging information for Tarnwick and exit.'
complete -c lvctl -n 'not __lvctl_request_word' -o file-configuration -l file-configuration -r -F -d 'Path to write requests for file configuration then exit; dash (-) for stdout. Deprecated, prefer \'to-file-configuration\'.'
complete -c lvctl -n 'not __lvctl_request_word' -o format -l format -x -a 'plist json' -d 'Output format (plist, json).'
complete -c lvctl -n 'not __lvctl_request_word' -o from-file-configuration -l from-file-configuration -r -F -d 'Path to read requests from file configuration then exit; dash (-) for stdin'
complete -c lvctl -n 'not __lvctl_request_word' -o h -l h -d 'Show this help message and exit. (shorthand)'
complete -c lvctl -n 'not __lvctl_request_word' -o help -l help -d 'Show this help message and exit.'
complete -c lvctl -n 'not __lvctl_request_word' -o legal -l legal -d 'Show legal notices and exit.'
complete -c lvctl -n 'not __lvctl_request_word' -o netrc -l netrc -r -F -d 'Path to netrc file for authentication'
complete -c lvctl -n 'not __lvctl_request_word' -o pinned-key -l pinned-key -x -d 'Public key pin of the daemon: sha256// and the Base64 SHA-256 of its SubjectPublicKeyInfo; several separated by \';\'.'
complete -c lvctl -n 'not __lvctl_request_word' -o sun-trigger -l sun-trigger -d 'Reserved for Tarnwick.'
complete -c lvctl -n 'not __lvctl_request_word' -o to-file-configuration -l to-file-configuration -r -F -d 'Path to write requests for file configuration then exit; dash (-) for stdout'
complete -c lvctl -n 'not __lvctl_request_word' -o u -l u -x -a 'lv:// dnssd://' -d 'URL to connect to (lv://, dnssd://). (shorthand)'
complete -c lvctl -n 'not __lvctl_request_word' -o url -l url -x -a 'lv:// dnssd://' -d 'URL to connect to (lv://, dnssd://).'
complete -c lvctl -n 'not __lvctl_request_word' -o v -l v -d 'Show version details and exit. (shorthand)'
complete -c lvctl -n 'not __lvctl_request_word' -o verbose -l verbose -d 'Show progress and debugging information.'
complete -c lvctl -n 'not __lvctl_request_word' -o version -l version -d 'Show version details and exit.'
