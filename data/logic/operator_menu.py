# an operator-menu tree: the menu, routing nodes, menus, an item folder of
# pages, entries, a message, a question and the four testers (the menu
# rig's kind of tree)
ID = "OPERATOR_MENU"
om = OperatorMenu()
om.IdleCount = 300
om.font = font
om.snd_enter = snd
om.snd_failed = snd
font = Font()
snd = SampleBase()
rep = ReplicatorFocus()
connect(om.Childs, rep.input)
main = GUIMenu()
main.EntryName = "OM_MAIN"
main.tag = "M"
main.default = 0
connect(rep.Signal1, main.parent)
edition = VersionCheckerNG_Focus()
connect(rep.Signal2, edition.getPlatform)
phone = GUIMenu()
phone.EntryName = "OM_PHONE"
connect(edition.iphone_kp, phone.parent)
routes = CaseFOCUSX8()
routes.Case = 2
connect(main.Childs, routes.input)
items = ReplicatorFocus()
connect(routes.Signal3, items.input)
audits = GUIItemFolder()
audits.EntryName = "OM_AUDITS"
connect(items.Signal1, audits.parent)
pages = ReplicatorFocus()
connect(audits.Childs, pages.input)
page1 = GUIFolderElement()
page1.EntryName = "OM_GAMES"
page2 = GUIFolderElement()
page2.EntryName = "OM_BALLS"
connect(pages.Signal1, page1.parent)
connect(pages.Signal2, page2.parent)
leave = GUIEntry()
leave.EntryName = "OM_EXIT"
connect(items.Signal2, leave.parent)
connect(leave.activated, om.end)
note = GUIMessage()
note.Line1 = "OM_SAVED"
note.blink_line_1 = True
note.Line3 = "OM_PRESS"
note.MinTime = 0.5
note.MaxTime = 3.0
connect(items.Signal3, note.parent)
ask = GUIQuestion()
ask.Line1 = "OM_RESET"
ask.TrueTxt = "OM_YES"
ask.FalseTxt = "OM_NO"
ask.Default = False
connect(items.Signal4, ask.parent)
gate = GUIDebugGate()
connect(items.Signal5, gate.focus)
cast = Cast_Focus_VOID()
connect(items.Signal6, cast.cast)
connect(cast.signal, note.setFocus)
connect(om.needAnExit, om.end)
testers = ReplicatorFocus()
connect(phone.Childs, testers.input)
sounds = GUISoundTester()
sounds.EntryName = "OM_SOUNDS"
connect(testers.Signal1, sounds.parent)
movies = GUIDotmatrixAnimTester()
movies.EntryName = "OM_ANIMATIONS"
connect(testers.Signal2, movies.parent)
flashers = GUIFlasherTester()
flashers.EntryName = "OM_FLASHERS"
connect(testers.Signal3, flashers.parent)
connect(flashers.leave, om.end)
blink = Flash()
blink.count = 3
lamps = GUILightTester()
lamps.EntryName = "OM_LAMPS"
lamps.prg0 = blink
lamps.flasher = False
connect(testers.Signal4, lamps.parent)
