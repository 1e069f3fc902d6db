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

# A request word: after name: the types, after =( the sources, after the source a file:// URL.
_lvctl_notation()
{
    local word=$1 quoted=$2 candidates=() value location path name
    if [[ $word == *=* ]]; then
        value=${word#*=}
        if [[ $value == \(*:* ]]; then
            location=${value#*:}
            if [[ $location == file://* ]]; then
                path=${location#file://}
                while IFS= read -r name; do
                    [[ -d $name ]] && name+=/
                    candidates+=("${word%"$path"}$name")
                done < <(compgen -f -- "$path")
            else
                _lvctl_add "${word%"$location"}" "$location" "" file://
            fi
        elif [[ $value == \(* ]]; then
            _lvctl_add "${word%"$value"}(" "${value#(}" : raw text json plist
        fi
    elif [[ $word == *:* ]]; then
        _lvctl_add "${word%%:*}:" "${word#*:}" = string boolean integer date real
    fi
    compopt -o nospace 2>/dev/null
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
