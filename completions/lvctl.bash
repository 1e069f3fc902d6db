# bash completion for lvctl                                -*- shell-script -*-
# Written by tools/docgen from completions/lvctl.bash.in and lvctl's own tables: edit those.

# Readline replaces only what follows the last word-break character of an unquoted word, so each
# full candidate loses that much of the typed word.
_lvctl_reply()
{
    local typed=$1 quoted=$2 keep= i
    shift 2
    if [[ ! $quoted ]]; then
        for ((i = ${#typed} - 1; i >= 0; i--)); do
            if [[ $COMP_WORDBREAKS == *"${typed:i:1}"* ]]; then
                keep=${typed:0:i+1}
                break
            fi
        done
    fi
    COMPREPLY=("${@#"$keep"}")
}

# Adds to candidates the head $1 followed by each choice (after $3) that extends the typed tail
# $2, and the suffix $3.
_lvctl_add()
{
    local head=$1 tail=$2 suffix=$3 choice
    shift 3
    for choice; do
        [[ $choice$suffix == "$tail"* ]] && candidates+=("$head$choice$suffix")
    done
}

# The files and folders that extend the path $1 (a folder with its slash) into names.
_lvctl_paths()
{
    local name
    while IFS= read -r name; do
        [[ -d $name ]] && name+=/
        names+=("$name")
    done < <(compgen -f -- "$1")
}

# After file:// the path $2, completed as an absolute one: lvctl reads file://NAME as the host
# NAME, so ~ and a relative name are made absolute. Inside quotes a unique file comes with the ")"
# that ends the word, and a space.
_lvctl_file()
{
    local head=$1 path=$2 quoted=$3 names=()
    case $path in
        '') path=/ ;;
        '~' | '~/'*) path=$HOME${path#'~'} ;;
        /*) ;;
        *) path=$PWD/$path ;;
    esac
    _lvctl_paths "$path"
    if [[ $quoted ]] && ((${#names[@]} == 1)) && [[ ${names[0]} != */ ]]; then
        names[0]+=")"
        space=1
    fi
    candidates+=("${names[@]/#/$head}")
}

# The candidates for the request word $1: after name: the types, after =( the sources, after the
# source a file:/// path. Sets space when the one candidate is a finished word.
_lvctl_word()
{
    local word=$1 quoted=$2 value location
    if [[ $word == *=* ]]; then
        value=${word#*=}
        if [[ $value == \(*:* ]]; then
            location=${value#*:}
            if [[ $location == file://* ]]; then
                _lvctl_file "${word%"${location#file://}"}" "${location#file://}" "$quoted"
            else
                _lvctl_add "${word%"$location"}" "$location" "" file:///
            fi
        elif [[ $value == \(* ]]; then
            _lvctl_add "${word%"$value"}(" "${value#(}" : raw text json plist
        fi
    elif [[ $word == *:* ]]; then
        _lvctl_add "${word%%:*}:" "${word#*:}" = string boolean integer date real
    fi
}

# A request word. Readline closes the quote of a word it completes whole, which would leave the
# ")" of name=(source:location) outside: inside quotes, a lone unfinished candidate comes with the
# candidates of the next step, which all begin with it, so that only it is inserted (an empty
# folder with its parent).
_lvctl_notation()
{
    local word=$1 quoted=$2 candidates=() space=
    _lvctl_word "$word" "$quoted"
    if [[ $quoted && ! $space ]] && ((${#candidates[@]} == 1)); then
        _lvctl_word "${candidates[0]}" "$quoted"
        [[ ${#candidates[@]} == 1 && ${candidates[0]} == */ ]] && candidates+=("${candidates[0]}..")
        space=
    fi
    [[ $space ]] || compopt -o nospace 2>/dev/null
    _lvctl_reply "$word" "$quoted" "${candidates[@]}"
}

# The value $2 of the text option $1, without the option.
_lvctl_value()
{
    local cur=$2
    case $1 in
        client-certificate|client-key|debug|file-configuration|from-file-configuration|netrc|to-file-configuration) _filedir ;;
        format) COMPREPLY=($(compgen -W 'plist json' -- "$cur")) ;;
        u) COMPREPLY=($(compgen -W 'lv:// dnssd://' -- "$cur")); compopt -o nospace 2>/dev/null ;;
        url) COMPREPLY=($(compgen -W 'lv:// dnssd://' -- "$cur")); compopt -o nospace 2>/dev/null ;;
    esac
}

_lvctl()
{
    local cur prev words cword
    _init_completion -n '=:(' || return

    local quoted=
    if [[ $cur == [\'\"]* ]]; then
        quoted=${cur:0:1}
        cur=${cur:1}
    fi

    # The options end at the first word that is not one, or after "--"; a text option without
    # "=" takes the next word as its value.
    local i name
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            --) _lvctl_notation "$cur" "$quoted"; return ;;
            -?*=*) ;;
            -?*)
                name=${words[i]#-}
                name=${name#-}
                if [[ " client-certificate client-key debug file-configuration format from-file-configuration netrc pinned-key to-file-configuration u url " == *" $name "* ]]; then
                    if ((i + 1 == cword)); then
                        _lvctl_value "$name" "$cur"
                        _lvctl_reply "$cur" "$quoted" "${COMPREPLY[@]}"
                        return
                    fi
                    ((i++))
                fi
                ;;
            *) _lvctl_notation "$cur" "$quoted"; return ;;
        esac
    done

    case $cur in
        -?*=*)
            name=${cur%%=*}
            name=${name#-}
            _lvctl_value "${name#-}" "${cur#*=}"
            _lvctl_reply "$cur" "$quoted" "${COMPREPLY[@]/#/${cur%%=*}=}"
            ;;
        --*) COMPREPLY=($(compgen -W "$(printf -- '--%s ' as-file-configuration authenticate-on-connect browse cert-create client-certificate client-key debug file-configuration format from-file-configuration h help legal netrc pinned-key sun-trigger to-file-configuration u url v verbose version)" -- "$cur")) ;;
        -*) COMPREPLY=($(compgen -W "$(printf -- '-%s ' as-file-configuration authenticate-on-connect browse cert-create client-certificate client-key debug file-configuration format from-file-configuration h help legal netrc pinned-key sun-trigger to-file-configuration u url v verbose version)" -- "$cur")) ;;
        *) _lvctl_notation "$cur" "$quoted" ;;
    esac
} &&
    complete -F _lvctl lvctl

# ex: filetype=sh
