"""Sign-in for the stand-in daemon: the methods list, authenticate, PAM converse requests with
prompt, information and error items, a user table, and requests refused with status -500 until
the connection has signed in.

Configured with --auth, a JSON object (all keys optional):
    users      {"login": "password", ...} accepted by the PAM method (default {"ann": "s3cret"})
    methods    the offered methods (default ["PAM"])
    protect    request names answered -500 until signed in; "*" protects every request
               (default ["*"]: --auth alone refuses every request until sign-in)
    deny       request names answered -500 even after sign-in
    prompts    the converse items sent after authenticate (default a Login: prompt shown and a
               Password: prompt without echo); each {"type": 1|2|3, "message": ..., "echo": ...}
    silent     true: never answer the authenticate request (a daemon that stops answering)
"""

DEFAULT_PROMPTS = [{"type": 1, "message": "Login: ", "echo": True},
                   {"type": 1, "message": "Password: ", "echo": False}]


class SignIn:
    def __init__(self, config):
        self.users = config.get("users", {"ann": "s3cret"})
        self.methods = config.get("methods", ["PAM"])
        self.protect = set(config.get("protect", ["*"]))
        self.deny = set(config.get("deny", []))
        self.prompts = config.get("prompts", DEFAULT_PROMPTS)
        self.silent = config.get("silent", False)

    def refuses(self, name, session):
        """True when this request must be answered with status -500 on this connection."""
        if name in self.deny:
            return True
        protected = "*" in self.protect or name in self.protect
        return protected and not session.get("signed_in") and not name.startswith("authenticator.")

    def handle(self, name, ident, parameters, session, send):
        """Answers an authenticator.* request; send(contents, reply) writes one message."""
        if name == "authenticator.methods":
            send({"status": 0, "response": self.methods}, ident)
        elif name == "authenticator.authenticate":
            token = (parameters or {}).get("token")
            if self.silent:
                return
            if token == "certificate":
                session["signed_in"] = session.get("peer_certificate", False)
                send({"status": 0 if session["signed_in"] else -500}, ident)
            elif token == "PAM" and "PAM" in self.methods:
                # The converse request right behind the reply, as a daemon sends them.
                send({"status": 0}, ident)
                send({"request": "authenticator.converse", "parameters": {"items": self.prompts}}, None)
            else:
                send({"status": -405}, ident)
        elif name == "authenticator.converse":
            send({"status": 0}, ident)
            answers = [a.get("message") for a in (parameters or {}).get("items", []) if isinstance(a, dict)]
            login, password = self.credentials(answers)
            session.setdefault("answers", []).append(answers)
            if login in self.users and self.users[login] == password:
                session["signed_in"] = True
                send({"request": "authenticator.converse", "parameters": {"items": []}}, None)
            else:
                send({"request": "authenticator.converse",
                      "parameters": {"items": [{"type": 3, "message": "Authentication failure"}]}}, None)
        else:
            send({"status": -402}, ident)

    def credentials(self, answers):
        """Pairs the answers with the prompts they answer, in order. A client answering from
        stored credentials skips the prompts it cannot match, so then only those count."""
        login = password = None
        prompts = [p for p in self.prompts if p.get("type") == 1]
        if len(answers) != len(prompts):
            prompts = [p for p in prompts
                       if any(word in str(p.get("message", "")).lower() for word in ("login", "username", "password"))]
        for prompt, answer in zip(prompts, answers):
            text = str(prompt.get("message", "")).lower()
            if "login" in text or "username" in text:
                login = answer
            elif "password" in text:
                password = answer
        return login, password
