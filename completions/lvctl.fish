# fish completion for lvctl
# Written by tools/docgen from lvctl's option table: change the table, not this file.

# True while the cursor is among the options: they end at the first word that is not one, or
# after "--"; a text option without "=" takes the next word as its value.
function __lvctl_in_options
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
                return 1
            case '-?*=*'
            case '-?*'
                if contains -- (string replace -r -- '^--?' '' $token) client-certificate client-key debug file-configuration format from-file-configuration netrc pinned-key to-file-configuration u url
                    set value_next 1
                end
            case '*'
                return 1
        end
    end
    return 0
end

# A request word: after name: the types, after =( the sources, after the source a file:// URL.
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
                for path in (__fish_complete_path (string sub -s 8 -- $location))
                    printf '%sfile://%s\n' $head (string split -f1 \t -- $path)
                end
            else
                printf '%s\n' $head'file://'
            end
        else
            printf '%s\n' $key'=('{raw,text,json,plist}':'
        end
    else if string match -q -- '*:*' $word
        printf '%s\n' (string split -m1 : -- $word)[1]':'{string,boolean,integer,date,real}'='
    end
end

complete -c lvctl -n 'not __lvctl_in_options' -f -a '(__lvctl_notation)'
complete -c lvctl -n __lvctl_in_options -o as-file-configuration -l as-file-configuration -d 'Use file configuration to apply requests without responses (macOS only).'
complete -c lvctl -n __lvctl_in_options -o authenticate-on-connect -l authenticate-on-connect -d 'Authenticate after connecting before requests.'
complete -c lvctl -n __lvctl_in_options -o browse -l browse -d 'List clients in the local DNS Service Discovery (dnssd://) domain.'
complete -c lvctl -n __lvctl_in_options -o cert-create -l cert-create -d 'Reserved for Tarnwick.'
complete -c lvctl -n __lvctl_in_options -o client-certificate -l client-certificate -r -F -d 'Path to client PEM encoded X.509 certificate'
complete -c lvctl -n __lvctl_in_options -o client-key -l client-key -r -F -d 'Path to client PEM encoded X.509 key'
complete -c lvctl -n __lvctl_in_options -o debug -l debug -r -F -d 'Path to write debugging information for Tarnwick and exit.'
complete -c lvctl -n __lvctl_in_options -o file-configuration -l file-configuration -r -F -d 'Path to write requests for file configuration then exit; dash (-) for stdout. Deprecated, prefer \'to-file-configuration\'.'
complete -c lvctl -n __lvctl_in_options -o format -l format -x -a 'plist json' -d 'Output format (plist, json).'
complete -c lvctl -n __lvctl_in_options -o from-file-configuration -l from-file-configuration -r -F -d 'Path to read requests from file configuration then exit; dash (-) for stdin'
complete -c lvctl -n __lvctl_in_options -o h -l h -d 'Show this help message and exit. (shorthand)'
complete -c lvctl -n __lvctl_in_options -o help -l help -d 'Show this help message and exit.'
complete -c lvctl -n __lvctl_in_options -o legal -l legal -d 'Show legal notices and exit.'
complete -c lvctl -n __lvctl_in_options -o netrc -l netrc -r -F -d 'Path to netrc file for authentication'
complete -c lvctl -n __lvctl_in_options -o pinned-key -l pinned-key -x -d 'Public key pin of the daemon: sha256// and the Base64 SHA-256 of its SubjectPublicKeyInfo; several separated by \';\'.'
complete -c lvctl -n __lvctl_in_options -o sun-trigger -l sun-trigger -d 'Reserved for Tarnwick.'
complete -c lvctl -n __lvctl_in_options -o to-file-configuration -l to-file-configuration -r -F -d 'Path to write requests for file configuration then exit; dash (-) for stdout'
complete -c lvctl -n __lvctl_in_options -o u -l u -x -a 'lv:// dnssd://' -d 'URL to connect to (lv://, dnssd://). (shorthand)'
complete -c lvctl -n __lvctl_in_options -o url -l url -x -a 'lv:// dnssd://' -d 'URL to connect to (lv://, dnssd://).'
complete -c lvctl -n __lvctl_in_options -o v -l v -d 'Show version details and exit. (shorthand)'
complete -c lvctl -n __lvctl_in_options -o verbose -l verbose -d 'Show progress and debugging information.'
complete -c lvctl -n __lvctl_in_options -o version -l version -d 'Show version details and exit.'
