#!/usr/bin/env python3
"""Writes demoholders.inc: the CardSystem simulator's demo holders, taken from the clients,
addresses, phones and e-mails of share/sql/demo.sql, plus holders the demo database does not
know yet (new clients of new orders)."""
import os
import re
from xml.sax.saxutils import escape

HERE = os.path.dirname(os.path.abspath(__file__))
SQL = os.path.join(HERE, '..', '..', '..', 'share', 'sql', 'demo.sql')

INSERT = re.compile(r"INSERT INTO (\w+) \(([^)]*)\) VALUES \((.*)\);$")


def values(text):
    out, cur, quoted, i = [], '', False, 0
    depth = 0
    while i < len(text):
        c = text[i]
        if quoted:
            if c == "'" and text[i + 1:i + 2] == "'":
                cur += "'"
                i += 1
            elif c == "'":
                quoted = False
            else:
                cur += c
        elif c == "'":
            quoted = True
        elif c == '(':
            depth += 1
            cur += c
        elif c == ')':
            depth -= 1
            cur += c
        elif c == ',' and depth == 0:
            out.append(cur.strip())
            cur = ''
        else:
            cur += c
        i += 1
    out.append(cur.strip())
    return out


rows = {}
for line in open(SQL, encoding='utf-8'):
    m = INSERT.match(line.strip())
    if not m:
        continue
    cols = [c.strip() for c in m.group(2).split(',')]
    rows.setdefault(m.group(1), []).append(dict(zip(cols, values(m.group(3)))))

streets = {r['STREET_ID']: r for r in rows['DLV_STREETS']}
towns = {r['TOWN_ID']: r for r in rows['DLV_TOWNS']}


def val(v):
    return '' if v in (None, 'NULL') else v


def holder(c, addrs, phones, emails):
    x = ['  <Holder>', f"    <Holder_ID>{c['CLIENT_ID']}</Holder_ID>"]
    for tag, col in (('F_Name', 'F_NAME'), ('L_Name', 'L_NAME'), ('M_Name', 'M_NAME')):
        x.append(f'    <{tag}>{escape(val(c.get(col)))}</{tag}>')
    birth = val(c.get('BIRTHDAY')).replace('DATE ', '')
    x.append(f'    <Birth>{birth}</Birth>')
    x.append(f"    <Remarks>{escape(val(c.get('ADV_INFO')))}</Remarks>")
    x.append('    <Holders_Addresses>')
    x.append('      <Holder_Address>')
    for a in addrs:
        s = streets.get(a['STREET_ID'], {})
        t = towns.get(s.get('TOWN_ID', '1'), {})
        x.append('        <Address>')
        for tag, v in (('Address_ID', a['ADDRESS_ID']), ('House', a.get('HOUSE')), ('Building', a.get('BUILDING')),
                       ('Apartments', a.get('FLAT')), ('Floor', a.get('FLOOR')), ('Entry', a.get('ENTRY')),
                       ('DopInfo', a.get('ADV_INFO')), ('IS_MAIN', a.get('IS_MAIN')), ('Street_ID', a['STREET_ID']),
                       ('Zone_ID', a.get('ZONE_ID')), ('DELETED', a.get('DELETED', '0')), ('SUBWAY_ID', '-1'),
                       ('Entry_Code', a.get('CODE_ENTRY')), ('ORDERS_COUNT', '0'), ('PHONES_ID', a.get('PHONES_ID')),
                       ('RESTAURANT_ID', a.get('RESTAURANT_ID')), ('Country_ID', t.get('COUNTRY_ID', '1')),
                       ('City_ID', s.get('TOWN_ID', '1')), ('Type_ID', '1'), ('ZIP', val(a.get('ZIP')) or '0'),
                       ('Country', 'Russia'), ('City', t.get('TOWN_NAME', '')), ('Street', s.get('STREET_NAME', ''))):
            x.append(f'          <{tag}>{escape(val(v))}</{tag}>')
        x.append('        </Address>')
    x.append('      </Holder_Address>')
    x.append('    </Holders_Addresses>')
    x.append('    <Holders_Contacts>')
    x.append('      <Holder_Contact>')
    for p in phones:
        x.append(f"        <Contact><Type_ID>1</Type_ID><Contact_ID>{p['PHONE_NUMBER_ID']}</Contact_ID>"
                 f"<Value>{escape(p['PHONE_NUMBER'])}</Value></Contact>")
    for e in emails:
        x.append(f"        <Contact><Type_ID>2</Type_ID><Contact_ID>{e['EMAIL_ID']}</Contact_ID>"
                 f"<Value>{escape(e['EMAIL'])}</Value></Contact>")
    x.append('      </Holder_Contact>')
    x.append('    </Holders_Contacts>')
    x.append('  </Holder>')
    return x


out = ['<CardSystem>', '  <Contacts_Types>']
for i, name, phone, mail, disp in ((1, 'Mobile phone', 'Yes', 'No', 'No'), (2, 'E-mail', 'No', 'Yes', 'No'),
                                   (3, 'SMS dispatch', 'No', 'No', 'Yes'), (4, 'Phone and e-mail', 'Yes', 'Yes', 'No')):
    out.append(f'    <Contact_Type><Contact_Type_ID>{i}</Contact_Type_ID><Contact_Type_Name>{name}</Contact_Type_Name>'
               f'<Contact_Type_Phone>{phone}</Contact_Type_Phone><Contact_Type_EMail>{mail}</Contact_Type_EMail>'
               f'<Contact_Type_Dispacth>{disp}</Contact_Type_Dispacth></Contact_Type>')
out.append('  </Contacts_Types>')
for c in rows['DLV_CLIENTS']:
    cid = c['CLIENT_ID']
    out += holder(c, [a for a in rows['DLV_ADDRESSES'] if a['CLIENT_ID'] == cid],
                  [p for p in rows.get('DLV_CLIENT_PHONES', []) if p['CLIENT_ID'] == cid],
                  [e for e in rows.get('DLV_CLIENT_EMAILS', []) if e['CLIENT_ID'] == cid])
# Holders the demo database does not know yet.
out += holder({'CLIENT_ID': '15', 'F_NAME': 'Nina', 'L_NAME': 'Orlova', 'M_NAME': 'Pavlovna',
               'BIRTHDAY': '1990-04-19', 'ADV_INFO': 'Gate code at the arch'},
              [{'ADDRESS_ID': '151', 'STREET_ID': '5', 'HOUSE': '21', 'BUILDING': '1', 'FLAT': '48', 'FLOOR': '7',
                'ENTRY': '2', 'CODE_ENTRY': '48K', 'IS_MAIN': '1', 'ZONE_ID': '2', 'PHONES_ID': '151/',
                'RESTAURANT_ID': '1', 'ZIP': '129110'}],
              [{'PHONE_NUMBER_ID': '151', 'PHONE_NUMBER': '+7 495 150-10-15'}],
              [{'EMAIL_ID': '151', 'EMAIL': 'client15@example.com'}])
out += holder({'CLIENT_ID': '16', 'F_NAME': 'Пётр', 'L_NAME': 'Зайцев', 'M_NAME': 'Ильич',
               'BIRTHDAY': '1979-11-02', 'ADV_INFO': 'Звонить за полчаса'},
              [{'ADDRESS_ID': '161', 'STREET_ID': '12', 'HOUSE': '3', 'BUILDING': '', 'FLAT': '9', 'FLOOR': '2',
                'ENTRY': '1', 'CODE_ENTRY': '', 'IS_MAIN': '1', 'ZONE_ID': '4', 'PHONES_ID': '161/',
                'RESTAURANT_ID': '2', 'ZIP': '0'}],
              [{'PHONE_NUMBER_ID': '161', 'PHONE_NUMBER': '+7 495 160-10-16'}], [])
out.append('</CardSystem>')

with open(os.path.join(HERE, '..', 'demoholders.inc'), 'w', encoding='utf-8') as f:
    f.write('// Generated by sim/cardsystem/tools/gen_demo.py from share/sql/demo.sql; do not edit.\n')
    f.write('static const char kDemoHolders[] = R"CSSIM(\n')
    f.write('\n'.join(out))
    f.write('\n)CSSIM";\n')
