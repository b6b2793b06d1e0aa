#!/usr/bin/env python3
"""An SMTP server on loopback for the e-mail tests (python3-aiosmtpd).

usage: smtp_sink.py PORT DIR [USER PASSWORD]
Every accepted message is written to DIR/N.eml with DIR/N.json (envelope sender, recipients,
the login used). A recipient whose address starts with "refused" is refused with 550, as a
real server refuses an unknown mailbox. With USER and PASSWORD the server offers AUTH (without
TLS, on loopback only) and accepts only that login. Prints READY when it listens.
"""
import asyncio
import json
import os
import sys

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

port = int(sys.argv[1])
folder = sys.argv[2]
login = (sys.argv[3], sys.argv[4]) if len(sys.argv) > 4 else None


class Sink:
    def __init__(self):
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.lower().startswith("refused"):
            return "550 5.1.1 <%s>: Recipient address rejected: User unknown" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(folder, str(self.count))
        with open(base + ".eml", "wb") as f:
            f.write(envelope.original_content or envelope.content)
        user = getattr(session, "logged_in_as", None)
        with open(base + ".json", "w") as f:
            json.dump({"from": envelope.mail_from, "to": envelope.rcpt_tos, "user": user}, f)
        return "250 Message accepted for delivery"


def authenticator(server, session, envelope, mechanism, auth_data):
    ok = (login is not None and isinstance(auth_data, LoginPassword)
          and auth_data.login.decode() == login[0] and auth_data.password.decode() == login[1])
    if ok:
        session.logged_in_as = auth_data.login.decode()
    return AuthResult(success=ok, handled=False)


kwargs = {}
if login:
    kwargs = dict(authenticator=authenticator, auth_require_tls=False, auth_required=True)
controller = Controller(Sink(), hostname="127.0.0.1", port=port, **kwargs)
controller.start()
print("READY", flush=True)
try:
    sys.stdin.read()  # runs until the test closes our input
finally:
    controller.stop()
