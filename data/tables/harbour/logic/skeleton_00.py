# Harbour Night's rules: a three-ball game started with the launch button,
# each ball served to the plunger lane and shot with the plunger, a drain
# ending the ball and the third one the game. Every element of the layout
# (data/tables/harbour/layout.cfg) is bound here by name and scores; two
# modes run under a task manager (CARGO RUN from the saucer, STORM from the
# vari-target, which pauses CARGO RUN while it runs), the lock lane holds
# two balls and the third starts a three-ball multiball with the jackpot on
# the wire ramp. The rule sheet (HTP_eng.lst) says the same for players.
ID = "HARBOUR_TABLE"

# ---- the objects every table declares --------------------------------------
sb = StickBarrier()
sb.Aura = aura
sb.LegalSensor_1 = lane
sb.autoEscapeHandle = False
bm = BallManager()
bm.noBalls = 3
bm.ExtraPerBall = 1
bm.BalloutAt = 0
cm = CameraManager()
cm.FixedCamera = "camera_top"
cm.SplitScreenFixedCamera = "camera"
# The views of single-ball play: 0 the whole table (the start's), 1 the
# follow camera on the ball; the view key goes from one to the other, and
# the manager's stored choice sets where the next press goes.
wholeView = BallTrackingCamera()
wholeView.index = 0
wholeView.cameraName = "CAMERA_TABLE"
wholeView.centerDummy = "cam_center"
wholeView.bottomLimitDummy = "cam_bottom"
wholeView.topLimitDummy = "cam_top"
wholeView.bottomCamera = "camera"
wholeView.topCamera = "camera"
followView = BallTrackingCamera()
followView.index = 1
followView.cameraName = "CAMERA_FOLLOW"
followView.centerDummy = "cam_center"
followView.bottomLimitDummy = "cam_bottom"
followView.topLimitDummy = "cam_top"
followView.bottomCamera = "camera_follow_bottom"
followView.topCamera = "camera_follow_top"
viewWay = SwitchVOIDX2()
viewWay.Value = 0.0
viewWay.limit_1 = 0.0
viewWay.limit_2 = 1.0
connect(cm.default, viewWay.intSetValue)
connect(cm.cameraJustPressed, viewWay.input)
toFollow = ReplicatorVOIDX2()
connect(viewWay.Signal1, toFollow.input)
connect(toFollow.Signal1, followView.activate)
connect(toFollow.Signal2, followChosen.cast)
followChosen = Cast_VOID_INT()
followChosen.data = 1
connect(followChosen.signal, viewWay.intSetValue)
toWhole = ReplicatorVOIDX2()
connect(viewWay.Signal2, toWhole.input)
connect(toWhole.Signal1, wholeView.activate)
connect(toWhole.Signal2, wholeChosen.cast)
wholeChosen = Cast_VOID_INT()
wholeChosen.data = 0
connect(wholeChosen.signal, viewWay.intSetValue)
nm = NudgeManager()
nm.tiltLimit = 3
tilt = TiltBox()
om = OperatorMenu()
sh = SettingsHandler()
board = ScoreBoard()
modes = FakeResourceOwner()

# ---- physics -----------------------------------------------------------------
phys = TablePyhicsDescriptor()
phys.gravity = "gravity"
phys.Plastic = playfield
phys.Rubber = rubber
phys.Arms = arms
phys.Metal = metal
phys.Wood = wood
phys.RampPlastic = ramp
playfield = MaterialPhysicsDescriptor()
playfield.RestitutionCoefficient = 0.2
rubber = MaterialPhysicsDescriptor()
rubber.RestitutionCoefficient = 0.5
arms = MaterialPhysicsDescriptor()
arms.RestitutionCoefficient = 0.3
metal = MaterialPhysicsDescriptor()
metal.RestitutionCoefficient = 0.5
wood = MaterialPhysicsDescriptor()
wood.RestitutionCoefficient = 0.4
ramp = MaterialPhysicsDescriptor()
ramp.RestitutionCoefficient = 0.2

ball = Ball()
ball.Geometry = "ball.qem"
# The two spare balls: parked under the apron out of play until a lock
# takes one, both released for multiball.
ball2 = Ball()
ball2.Geometry = "ball.qem"
ball2.index = 1
ball2.defaultPhysics = False
ball3 = Ball()
ball3.Geometry = "ball.qem"
ball3.index = 2
ball3.defaultPhysics = False

# ---- static colliders --------------------------------------------------------
floor = Collider()
floor.geometry = "col_playfield"
walls = Collider()
walls.geometry = "col_walls"
rubbers = Collider()
rubbers.geometry = "col_rubbers"

# ---- kickers and the spinner (their scoring interfaces follow below) -------
bumper1 = Bumper()
bumper1.geometry = "col_bumper_1"
bumper1.velocity = 0.05
bumper1.strength = 0.8
bumper1.randomness = 0.1
bumper1.Animation = "bumper_1"
bumper1.Clipname = "kick"
bumper1.processEnabled = True
bumper2 = Bumper()
bumper2.geometry = "col_bumper_2"
bumper2.velocity = 0.05
bumper2.strength = 0.8
bumper2.randomness = 0.1
bumper2.Animation = "bumper_2"
bumper2.Clipname = "kick"
bumper2.processEnabled = True
slingL = SlingShot()
slingL.geometry1 = "col_sling_L_a"
slingL.geometry2 = "col_sling_L_b"
slingL.velocity = 0.01
slingL.base_strength = 1.0
slingL.strength = 8.0
slingL.processEnabled = True
slingR = SlingShot()
slingR.geometry1 = "col_sling_R_a"
slingR.geometry2 = "col_sling_R_b"
slingR.velocity = 0.01
slingR.base_strength = 1.0
slingR.strength = 8.0
slingR.processEnabled = True
spinner = Spinner()
spinner.geometry = "col_spinner"
spinner.mass = 0.01
spinner.MomentOfInertiaInverse = 2000.0
spinner.CenterOfMass = -0.015
spinner.friction0 = 0.5
spinner.friction1 = 0.05

# ---- sensors -----------------------------------------------------------------
lane = PolySensor()
lane.Geometry = "sen_lane"
lane.processEnabled = True
drain = PolySensor()
drain.Geometry = "sen_drain"
drain.processEnabled = True
aura = PolySensor()
aura.Geometry = "sen_aura"
aura.processEnabled = True

# ---- flippers: dead until a game starts (the ball manager switches them) ---
flipL = Arm()
flipL.geometry = "col_flipper_L"
flipR = Arm()
flipR.geometry = "col_flipper_R"
pressed = FloatNumber()
pressed.Number = 0.5
ctl = TSControllerInterface()
ctl.processEnabled = True
ctl.pressureLimit = pressed
connect(ctl.leftJustPressed, flipL.PowerOn)
connect(ctl.leftJustReleased, flipL.PowerOff)

# ---- the plunger: the launch button pulls it, the release shoots -----------
# The pull comes through a launcher of its own (the right side's), on while a
# ball is in the lane: the in-game GUI's touch plunger drives the launcher
# that is on and shows its hint until the first ball is shot. It is on at
# every start and reset, is switched on whenever a ball is brought to or
# rolls into the lane and off once the ball has left it; it answers only to
# a press begun while it is on.
plungerClip = Animation()
plungerClip.Animation = "plunger"
plunger = AnimatedSpring()
plunger.geometry = "col_plunger"
plunger.mecha = plungerClip
plunger.strength = 2.5
plunger.accleration = 4500.0
launchCtl = TSControllerInterface()
launchCtl.processEnabled = True
launchCtl.LauncherMode = "Right"
# The plunger answers while the table is tilted: a tilted ball that rolls
# back into the lane is shot again, or it would never end.
launchCtl.tiltable = False
connect(launchCtl.launchPressureChanged, plunger.setTargetPosition)
connect(lane.entered, launchCtl.enableProcess)

# ---- the start gate: a launch press with no game running starts one -------
# It opens when the table is in attract (after start-up and after the table
# restarts at a game's end), so a press while a finished game is shown
# starts nothing.
gate = SwitchVOIDX1()
gate.Value = 1.0
gate.limit_1 = 1.0
onePlayer = Cast_VOID_INT()
onePlayer.data = 1
closeGate = Cast_VOID_FLOAT()
closeGate.data = 0.0
openGate = Cast_VOID_FLOAT()
openGate.data = 1.0
gameStart = ReplicatorVOIDX8()
connect(ctl.launchJustPressed, gate.input)
connect(gate.Signal1, gameStart.input)
# A fresh bank for every player's snapshot, taken when the game starts.
gameFresh = ReplicatorVOIDX2()
connect(gameStart.Signal1, gameFresh.input)
connect(gameFresh.Signal1, closeGate.cast)
connect(gameFresh.Signal2, resetBank.input)
connect(gameStart.Signal3, attractShow.off)
connect(gameStart.Signal2, onePlayer.cast)
connect(closeGate.signal, gate.setValue)
connect(onePlayer.signal, bm.startGame)
connect(openGate.signal, gate.setValue)

# ---- the next ball: moved to the lane (the ball house), then shot ---------
# The ball waits in the lane in attract; each ball of a game, and a saved
# one, is moved there from the drain.
Launcher = PlungerLauncher("Launcher")
Launcher.ballHouse = lane
saver = BallSaver()
saver.defaultTime = 8.0
mover = BallMoverNG()
mover.Geometry = "lane_rest"
mover.autoStopVelocity = True
mover.autoStopAngularVelocity = True
firstBall = Cast_VOID_INT()
firstBall.data = 0
# Served, the ball lies at rest on the plunger and the plunger's interface
# comes on afresh: a press held as the ball arrives (the one that started
# the game) pulls nothing until it is let go, the next press pulls.
toLane = ReplicatorVOIDX4()
connect(toLane.Signal1, firstBall.cast)
connect(toLane.Signal2, launchCtl.disableProcess)
connect(toLane.Signal3, launchCtl.enableProcess)
connect(firstBall.signal, serveBall.input)
# Served, the ball is in play again (a ball drained in multiball is not).
serveBall = ReplicatorINTX2()
connect(serveBall.Signal1, mover.move)
connect(serveBall.Signal2, capture.unSetCaptured)
attract = ReplicatorVOIDX8()
connect(bm.StartStartGameGame, attract.input)
connect(attract.Signal1, toLane.input)
connect(attract.Signal2, openGate.cast)
connect(attract.Signal3, parkSpares.input)
connect(attract.Signal4, attractShow.activate)
nextBall = ReplicatorINT()
connect(bm.playerSelected, nextBall.input)
connect(nextBall.Signal2, ballStartCast.cast)
manualRequest = Cast_INT_VOID()
connect(nextBall.Signal1, manualRequest.cast)
connect(manualRequest.signal, moveThenManual.input)
moveThenManual = ReplicatorVOID()
connect(moveThenManual.Signal1, toLane.input)
connect(moveThenManual.Signal2, Launcher.launchManual)
prepare = ReplicatorVOID()
connect(Launcher.prepareBall, prepare.input)
connect(prepare.Signal1, Launcher.ballPrepared)
connect(prepare.Signal2, Launcher.getAutoLaunch)
laneLeft = ReplicatorVOID()
connect(lane.leaved, laneLeft.input)
connect(laneLeft.Signal1, Launcher.ballLaunched)
connect(laneLeft.Signal2, launchCtl.disableProcess)

# ---- a saved ball is shot automatically: the spring at 1.0, released 0.2 s
# later -------------------------------------------------------------------------
savedBall = ReplicatorVOID()
connect(bm.autoLaunchNeed, savedBall.input)
connect(savedBall.Signal1, toLane.input)
connect(savedBall.Signal2, Launcher.launchAuto)
autoShot = BOOL2VOID()
connect(Launcher.AutoLaunch, autoShot.boolean)
autoPull = ReplicatorVOID()
connect(autoShot.true, autoPull.input)
fullPull = Cast_VOID_FLOAT()
fullPull.data = 1.0
release = Cast_VOID_FLOAT()
release.data = 0.0
releaseLater = DelayerVOID()
releaseLater.timeout = 0.2
connect(autoPull.Signal1, fullPull.cast)
connect(autoPull.Signal2, releaseLater.input)
connect(fullPull.signal, plunger.setTargetPosition)
connect(releaseLater.output, release.cast)
connect(release.signal, plunger.setTargetPosition)

# ---- a drain ends the ball 2 s later; the last ball ends the game ----------
# In multiball a drained ball also leaves play (captured), so the ball
# manager counts the balls still on the playfield and the stuck-ball barrier
# leaves it lying in the drain.
drained = ReplicatorINTX2()
connect(drain.enteredList, drained.input)
connect(drained.Signal1, bm.ballout)
connect(drained.Signal2, multiballDrain.input)
multiballDrain = SwitchINTX1()
multiballDrain.Value = 0.0
multiballDrain.limit_1 = 1.0
connect(multiballDrain.Signal1, mbDrained.input)
ballEnd = DelayerVOID()
ballEnd.timeout = 2.0
ballOut = ReplicatorVOIDX4()
connect(bm.startBallOutGame, ballOut.input)
connect(ballOut.Signal1, ballEnd.input)
connect(ballOut.Signal2, sndDrain.play)
connect(ballOut.Signal3, modesEnd.input)
connect(ballEnd.output, bm.balloutFinished)

# ---- a ball stuck or off the playfield is given back as a saved one ------
connect(Launcher.autoLaunchNeed, savedBall.input)
# The rules handle the barrier's escapes themselves: a ball riding the wire
# ramp is above the aura's slab without having left the table. An escape
# from the moment a ball enters the ramp's mouth until one leaves at its
# exit (at most 4 s) is that ride; any other escaped ball is put in the
# plunger lane and shot again.
escapeGate = SwitchINTX1()
escapeGate.Value = 1.0
escapeGate.limit_1 = 1.0
connect(sb.Escaped, escapeGate.input)
relaunch = ReplicatorINTX2()
connect(escapeGate.Signal1, relaunch.input)
connect(relaunch.Signal1, mover.move)
connect(relaunch.Signal2, relaunchCast.cast)
relaunchCast = Cast_INT_VOID()
relaunchShot = ReplicatorVOIDX2()
connect(relaunchCast.signal, relaunchShot.input)
connect(relaunchShot.Signal1, launchCtl.enableProcess)
connect(relaunchShot.Signal2, Launcher.launchAuto)
rideOn = Cast_VOID_FLOAT()
rideOn.data = 0.0
rideOff = Cast_VOID_FLOAT()
rideOff.data = 1.0
connect(rideOn.signal, escapeGate.setValue)
connect(rideOff.signal, escapeGate.setValue)
rideStart = ReplicatorVOIDX2()
connect(wireIn.entered, rideStart.input)
connect(rideStart.Signal1, rideOn.cast)
connect(rideStart.Signal2, rideWindow.input)
rideWindow = DelayerVOID()
rideWindow.timeout = 4.0
connect(rideWindow.output, rideOff.cast)
connect(wireOut.entered, rideOff.cast)

# ---- sounds ------------------------------------------------------------------
# One sample per sound of the table (data/tables/harbour/sfx/); the music plays
# by itself (the table's "music" wave, looped by its sampler chunk).
sndFlipperUp = Sample()
sndFlipperUp.sample = "flipper_up"
sndFlipperDown = Sample()
sndFlipperDown.sample = "flipper_down"
sndFlipperDown.vol = 0.6
sndBumper = Sample()
sndBumper.sample = "bumper"
sndBumper.maxRepeat = 0.05
sndSling = Sample()
sndSling.sample = "sling"
sndSling.maxRepeat = 0.05
sndSpinner = Sample()
sndSpinner.sample = "spinner"
sndSpinner.vol = 0.7
sndTarget = Sample()
sndTarget.sample = "target"
sndRamp = Sample()
sndRamp.sample = "ramp"
sndDrain = Sample()
sndDrain.sample = "drain"
sndBallSaved = Sample()
sndBallSaved.sample = "ball_saved"
sndExtraBall = Sample()
sndExtraBall.sample = "extra_ball"
sndLock = Sample()
sndLock.sample = "lock"
sndMultiball = Sample()
sndMultiball.sample = "multiball"
sndTiltWarning = Sample()
sndTiltWarning.sample = "tilt_warning"
sndTilt = Sample()
sndTilt.sample = "tilt"
sndGameOver = Sample()
sndGameOver.sample = "game_over"
sndJackpot = Sample()
sndJackpot.sample = "jackpot"
# Multiball's music: the juke box makes it the table's while multiball runs.
sndMusicMultiball = Sample()
sndMusicMultiball.sample = "music_multiball"
sndMusicMultiball.efx = False
# The announcements: one voice at a time on the table's announcement
# channel, each as often as its news comes; a later one waits its turn, for
# up to a minute.
voCargo = VoiceOver()
voCargo.sample = "voice_cargo"
voCargo.maxRepeat = 1.0
voCargo.maxTimeOut = 60.0
voStorm = VoiceOver()
voStorm.sample = "voice_storm"
voStorm.maxRepeat = 1.0
voStorm.maxTimeOut = 60.0
voMultiball = VoiceOver()
voMultiball.sample = "voice_multiball"
voMultiball.maxRepeat = 1.0
voMultiball.maxTimeOut = 60.0
voJackpot = VoiceOver()
voJackpot.sample = "voice_jackpot"
voJackpot.maxRepeat = 1.0
voJackpot.maxTimeOut = 60.0
# The physics' own: contacts by material and the rolling ball (not sound
# effects: the operator menu's sound test leaves them out).
sndRubber = Sample()
sndRubber.sample = "hit_rubber"
sndRubber.efx = False
sndRubber.maxRepeat = 0.03
sndMetal = Sample()
sndMetal.sample = "hit_metal"
sndMetal.efx = False
sndMetal.maxRepeat = 0.03
sndRoll = Sample()
sndRoll.sample = "roll_LOOP"
sndRoll.efx = False
rubber.ContactSound_A = sndRubber
metal.ContactSound_A = sndMetal
playfield.RollingSfx = sndRoll
ramp.RollingSfx = sndRoll
connect(flipL.PowerOn__, sndFlipperUp.play)
connect(flipR.PowerOn__, sndFlipperUp.play)
connect(flipL.PowerOff__, sndFlipperDown.play)
connect(flipR.PowerOff__, sndFlipperDown.play)

# ---- the display: the score, what just happened, attract ----------------------
# Channels by priority: the score (10) under the messages (50); the initials
# console (90) over everything while it runs. Texts are keys of
# strings_eng.lst. (The table makes its display root itself.)
smallFont = Font()
smallFont.font_file = "small.dmf"
smallFont.space1 = 0
smallFont.space2 = 4
bigFont = Font()
bigFont.font_file = "big.dmf"
bigFont.space1 = 0
bigFont.space2 = 8
scoreCh = DMInterface()
scoreCh.priorityDelta = 10
scoreCh.stopProcess = True
scoreCh.ClearIfNotVisible = False
msgCh = DMInterface()
msgCh.priorityDelta = 50
msgCh.stopProcess = True
# The points big and centred, the player bottom left, the ball bottom right.
pointsMsg = Message()
pointsMsg.msg = "$"
pointsMsg.font = bigFont
pointsMsg.horizontal = "Center"
pointsMsg.vertical = "Up"
pointsMsg.time = 0.0
playerMsg = Message()
playerMsg.msg = "$"
playerMsg.font = smallFont
playerMsg.horizontal = "Left"
playerMsg.vertical = "Down"
playerMsg.time = 0.0
ballMsg = Message()
ballMsg.msg = "$"
ballMsg.font = smallFont
ballMsg.horizontal = "Right"
ballMsg.vertical = "Down"
ballMsg.time = 0.0
scoreSetup = ScoreDisplaySetup()
scoreSetup.pointsMsg = pointsMsg
scoreSetup.playersMsg = playerMsg
scoreSetup.ballsLeftMsg = ballMsg
bm.DefaultScoreDisplaySetup = scoreSetup
bm.DMI = scoreCh

# One message template per kind of news, centred in the small font.
txtPressStart = Message()
txtPressStart.msg = "DMD_PRESS_START"
txtPressStart.font = smallFont
txtPressStart.horizontal = "Center"
txtPressStart.vertical = "Center"
txtPressStart.time = 3.0
txtRamp = Message()
txtRamp.msg = "DMD_RAMP"
txtRamp.font = smallFont
txtRamp.horizontal = "Center"
txtRamp.vertical = "Center"
txtRamp.time = 1.5
txtBallSaved = Message()
txtBallSaved.msg = "DMD_BALL_SAVED"
txtBallSaved.font = smallFont
txtBallSaved.horizontal = "Center"
txtBallSaved.vertical = "Center"
txtBallSaved.time = 1.5
txtShootAgain = Message()
txtShootAgain.msg = "DMD_SHOOT_AGAIN"
txtShootAgain.font = smallFont
txtShootAgain.horizontal = "Center"
txtShootAgain.vertical = "Center"
txtShootAgain.time = 2.0
txtExtraBall = Message()
txtExtraBall.msg = "DMD_EXTRA_BALL"
txtExtraBall.font = smallFont
txtExtraBall.horizontal = "Center"
txtExtraBall.vertical = "Center"
txtExtraBall.time = 2.0
txtLock = Message()
txtLock.msg = "DMD_LOCK"
txtLock.font = smallFont
txtLock.horizontal = "Center"
txtLock.vertical = "Down"
txtLock.time = 1.5
txtMultiball = Message()
txtMultiball.msg = "DMD_MULTIBALL"
txtMultiball.font = smallFont
txtMultiball.horizontal = "Center"
txtMultiball.vertical = "Down"
txtMultiball.time = 2.0
txtTiltWarning = Message()
txtTiltWarning.msg = "DMD_TILT_WARNING"
txtTiltWarning.font = smallFont
txtTiltWarning.horizontal = "Center"
txtTiltWarning.vertical = "Center"
txtTiltWarning.time = 1.0
txtTilt = Message()
txtTilt.msg = "DMD_TILT"
txtTilt.font = smallFont
txtTilt.horizontal = "Center"
txtTilt.vertical = "Center"
txtTilt.time = 2.0
txtGameOver = Message()
txtGameOver.msg = "DMD_GAME_OVER"
txtGameOver.font = smallFont
txtGameOver.horizontal = "Center"
txtGameOver.vertical = "Center"
txtGameOver.time = 3.0

# The events: a message and its sound each, shown on the message channel by
# their emitters.
evPressStart = Event()
evPressStart.msg = txtPressStart
evPressStart.OnlyShowIfAvailable = False
evRamp = Event()
evRamp.msg = txtRamp
evRamp.sound = sndRamp
evRamp.OnlyShowIfAvailable = False
evBallSaved = Event()
evBallSaved.msg = txtBallSaved
evBallSaved.sound = sndBallSaved
evBallSaved.OnlyShowIfAvailable = False
evShootAgain = Event()
evShootAgain.msg = txtShootAgain
evShootAgain.OnlyShowIfAvailable = False
evExtraBall = Event()
evExtraBall.msg = txtExtraBall
evExtraBall.sound = sndExtraBall
evExtraBall.OnlyShowIfAvailable = False
evLock = Event()
evLock.msg = txtLock
evLock.sound = sndLock
evLock.OnlyShowIfAvailable = False
evMultiball = Event()
evMultiball.msg = txtMultiball
evMultiball.animation = animMultiball
evMultiball.OnlyShowIfAvailable = False
evTiltWarning = Event()
evTiltWarning.msg = txtTiltWarning
evTiltWarning.sound = sndTiltWarning
evTiltWarning.OnlyShowIfAvailable = False
evTilt = Event()
evTilt.msg = txtTilt
evTilt.sound = sndTilt
evTilt.OnlyShowIfAvailable = False
evGameOver = Event()
evGameOver.msg = txtGameOver
evGameOver.sound = sndGameOver
evGameOver.OnlyShowIfAvailable = False
showPressStart = EventEmiter()
showPressStart.DMI = msgCh
showPressStart.key = evPressStart
showRamp = EventEmiter()
showRamp.DMI = msgCh
showRamp.key = evRamp
showBallSaved = EventEmiter()
showBallSaved.DMI = msgCh
showBallSaved.key = evBallSaved
showShootAgain = EventEmiter()
showShootAgain.DMI = msgCh
showShootAgain.key = evShootAgain
showExtraBall = EventEmiter()
showExtraBall.DMI = msgCh
showExtraBall.key = evExtraBall
showLock = EventEmiter()
showLock.DMI = msgCh
showLock.key = evLock
showMultiball = EventEmiter()
showMultiball.DMI = msgCh
showMultiball.key = evMultiball
showTiltWarning = EventEmiter()
showTiltWarning.DMI = msgCh
showTiltWarning.key = evTiltWarning
showTilt = EventEmiter()
showTilt.DMI = msgCh
showTilt.key = evTilt
showGameOver = EventEmiter()
showGameOver.DMI = msgCh
showGameOver.key = evGameOver
connect(saver.ballSaved, showBallSaved.emit)

# The modes' starts, the multiball and the jackpot: a movie on the top of the
# display (built from the text art in dotmatrix/) and the words under it;
# their starts speak for them (the announcements below).
animCargo = DotmatrixAnimation()
animCargo.filename = "cargo.dmm"
animCargo.fps = 8.0
animStorm = DotmatrixAnimation()
animStorm.filename = "storm.dmm"
animStorm.fps = 8.0
animMultiball = DotmatrixAnimation()
animMultiball.filename = "multiball.dmm"
animMultiball.fps = 8.0
animJackpot = DotmatrixAnimation()
animJackpot.filename = "jackpot.dmm"
animJackpot.fps = 8.0
txtCargo = Message()
txtCargo.msg = "DMD_CARGO_RUN"
txtCargo.font = smallFont
txtCargo.horizontal = "Center"
txtCargo.vertical = "Down"
txtCargo.time = 2.0
txtStorm = Message()
txtStorm.msg = "DMD_STORM"
txtStorm.font = smallFont
txtStorm.horizontal = "Center"
txtStorm.vertical = "Down"
txtStorm.time = 2.0
txtJackpot = Message()
txtJackpot.msg = "DMD_JACKPOT"
txtJackpot.font = smallFont
txtJackpot.horizontal = "Center"
txtJackpot.vertical = "Down"
txtJackpot.time = 2.0
evCargo = Event()
evCargo.msg = txtCargo
evCargo.animation = animCargo
evCargo.OnlyShowIfAvailable = False
evStorm = Event()
evStorm.msg = txtStorm
evStorm.animation = animStorm
evStorm.OnlyShowIfAvailable = False
evJackpot = Event()
evJackpot.msg = txtJackpot
evJackpot.animation = animJackpot
evJackpot.OnlyShowIfAvailable = False
showCargo = EventEmiter()
showCargo.DMI = msgCh
showCargo.key = evCargo
showStorm = EventEmiter()
showStorm.DMI = msgCh
showStorm.key = evStorm
showJackpot = EventEmiter()
showJackpot.DMI = msgCh
showJackpot.key = evJackpot
connect(nm.tiltWarn, showTiltWarning.emit)
connect(nm.tiltReached, showTilt.emit)
connect(bm.gameOver, showGameOver.emit)

# ---- attract: "PRESS START", then the ten high scores, in turn ---------------
# A page ends by its message's timer and starts the next one; a game's start
# closes the gate between pages and clears the channel.
hs = HighScoreInterface()
hsIndex = IntNumber()
hsIndex.Number = -1
hsText = Point2Str()
hsText.convertMillion = False
txtHsName = Message()
txtHsName.msg = "DMD_HIGH_SCORE"
txtHsName.font = smallFont
txtHsName.horizontal = "Center"
txtHsName.vertical = "Up"
txtHsName.time = 2.0
txtHsScore = Message()
txtHsScore.msg = "$"
txtHsScore.font = bigFont
txtHsScore.horizontal = "Center"
txtHsScore.vertical = "Down"
txtHsScore.time = 2.0
evHsName = Event()
evHsName.msg = txtHsName
evHsName.OnlyShowIfAvailable = False
evHsScore = Event()
evHsScore.msg = txtHsScore
evHsScore.OnlyShowIfAvailable = False
showHsName = EventEmiter()
showHsName.DMI = msgCh
showHsName.key = evHsName
showHsScore = EventEmiter()
showHsScore.DMI = msgCh
showHsScore.key = evHsScore
attractGate = SwitchVOIDX1()
attractGate.Value = 0.0
attractGate.limit_1 = 1.0
attractOn = Cast_VOID_FLOAT()
attractOn.data = 1.0
attractOff = Cast_VOID_FLOAT()
attractOff.data = 0.0
connect(attractOn.signal, attractGate.setValue)
connect(attractOff.signal, attractGate.setValue)
attractBegin = ReplicatorVOID()
connect(attract.Signal5, attractBegin.input)
connect(attractBegin.Signal1, attractOn.cast)
connect(attractBegin.Signal2, showPressStart.emit)
attractEnd = ReplicatorVOID()
connect(gameStart.Signal5, attractEnd.input)
connect(attractEnd.Signal1, attractOff.cast)
connect(attractEnd.Signal2, showPressStart.clearDMI)
# In hot seat each turn begins from the snapshot the game's start took
# while the attract still ran (the start is taken before the attract ends):
# its lamp show and its pages end again as each player's turn is restored.
turnLoaded = HotSeatHandler()
turnBegins = ReplicatorVOID()
connect(turnLoaded.loaded, turnBegins.input)
connect(turnBegins.Signal1, attractShow.off)
connect(turnBegins.Signal2, attractEnd.input)
# A page's end: the next high score, or back to "PRESS START" after the tenth.
pageEnded = Cast_DMI_AND_Data_Ref_VOID()
connect(evPressStart.last_message_end, pageEnded.cast)
connect(evHsScore.last_message_end, pageEnded.cast)
connect(pageEnded.signal, attractGate.input)
nextPage = ReplicatorVOID()
connect(attractGate.Signal1, nextPage.input)
connect(nextPage.Signal1, hsIndex.inc1)
lastPage = Cast_VOID_INT()
lastPage.data = 9
connect(nextPage.Signal2, lastPage.cast)
connect(lastPage.signal, hsIndex.test)
firstAgain = ReplicatorVOID()
connect(hsIndex.Number_above_N, firstAgain.input)
restartPages = Cast_VOID_INT()
restartPages.data = -1
connect(firstAgain.Signal1, restartPages.cast)
connect(restartPages.signal, hsIndex.set)
connect(firstAgain.Signal2, showPressStart.emit)
hsPage = ReplicatorINT()
connect(hsIndex.changed, hsPage.input)
connect(hsPage.Signal1, hs.getInitial)
connect(hsPage.Signal2, hs.getScore)
connect(hs.initial, showHsName.emitWithData)
connect(hs.score, hsText.point)
connect(hsText.str, showHsScore.emitWithData)

# ---- high scores: a game above the lowest of the ten ends with the initials
# entry, on a channel over every other (flippers choose, launch takes) ----------
tsi = TableSettingsInterface()
hsBmi = BallManagerInterface()
selectorAnim = DotmatrixAnimation()
selectorAnim.filename = "selector.dmm"
selectorAnim.fps = 8.0
selectorAnim.loop_start = 0
selectorAnim.loop_stop = 3
selectorAnim.loop_count = -1
initialsChars = StringBase()
initialsChars.Value = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 #"
initials = InitialsConsole()
initials.Chars = initialsChars
initials.selectableFont = smallFont
initials.selector = selectorAnim
initials.char_width = 8
initials.selector_width = 4
initials.selector_Y = 21
initials.initialDoneTxt = "DMD_SAVE"
initialsCh = DMING()
initialsCh.priorityDelta = 90
initialsCh.stopProcess = True
promptText = DMING_Text()
promptText.msg = "DMD_ENTER_INITIALS"
promptText.font = smallFont
promptText.x = "C"
promptText.y = "0"
typedText = DMING_Text()
typedText.font = smallFont
typedText.x = "C"
typedText.y = "10"
initialsDraw = ReplicatorDMING_Interface()
connect(initialsCh.render, initialsDraw.input)
connect(initialsDraw.Signal1, promptText.render)
connect(initialsDraw.Signal2, typedText.render)
connect(initialsDraw.Signal3, initials.render)
connect(initials.initialCrusor, typedText.setText)
gameEnds = ReplicatorVOID()
connect(bm.prepareGameOver, gameEnds.input)
firstPlayer = Cast_VOID_INT()
firstPlayer.data = 0
connect(gameEnds.Signal1, firstPlayer.cast)
connect(firstPlayer.signal, hs.evaluateHighScore)
connect(hs.notHighScore, bm.gameOverPrepared)
entry = ReplicatorINT()
connect(hs.inputInitial, entry.input)
connect(entry.Signal1, hsBmi.getPlayerScore)
connect(hsBmi.PlayerScore, tsi.registerHighscore)
entryBegins = Cast_INT_VOID()
connect(entry.Signal2, entryBegins.cast)
entryOn = ReplicatorVOID()
connect(entryBegins.signal, entryOn.input)
connect(entryOn.Signal1, initialsCh.setOn)
connect(entryOn.Signal2, initials.getInitial)
connect(initials.initial, tsi.registerInitial)
entryOff = ReplicatorVOID()
connect(initials.deactivated, entryOff.input)
connect(entryOff.Signal1, tsi.AddLocalHighScore)
connect(entryOff.Signal2, initialsCh.setOff)
connect(entryOff.Signal3, bm.gameOverPrepared)

# ---- the operator menu: adjustments, audits, the high scores' reset ----------
# Settings and audits live in the profile through the settings handler; each
# table reset applies the stored choices.
om.font = smallFont
om.snd_enter = sndSpinner
om.snd_back = sndSpinner
om.snd_nav_left = sndSpinner
om.snd_nav_right = sndSpinner
om.snd_save = sndTarget
om.snd_failed = sndTiltWarning
mainMenu = GUIMenu()
mainMenu.EntryName = "DMD_OPERATOR_MENU"
mainMenu.tag = "M"
connect(om.Childs, mainMenu.parent)
# Back on the top menu leaves it: the table resets and plays again.
connect(om.needAnExit, om.end)
omTop = ReplicatorFocus()
connect(mainMenu.Childs, omTop.input)
adjustments = GUIMenu()
adjustments.EntryName = "DMD_ADJUSTMENTS"
adjustments.tag = "A"
audits = GUIItemFolder()
audits.EntryName = "DMD_AUDITS"
audits.tag = "B"
resetHighScores = GUIQuestion()
resetHighScores.EntryName = "DMD_RESET_HIGH_SCORES"
resetHighScores.Line1 = "DMD_RESET_HIGH_SCORES"
resetHighScores.Line2 = "DMD_ARE_YOU_SURE"
resetHighScores.TrueTxt = "DMD_YES"
resetHighScores.FalseTxt = "DMD_NO"
resetHighScores.Default = False
connect(omTop.Signal1, adjustments.parent)
connect(omTop.Signal2, audits.parent)
connect(omTop.Signal3, resetHighScores.parent)
connect(resetHighScores.True, tsi.resetLocalHighScores)
# The audits' counts since their last reset back to 0, after the question
# (the all-time counts stay).
resetAudits = GUIQuestion()
resetAudits.EntryName = "DMD_RESET_AUDITS"
resetAudits.Line1 = "DMD_RESET_AUDITS"
resetAudits.Line2 = "DMD_ARE_YOU_SURE"
resetAudits.TrueTxt = "DMD_YES"
resetAudits.FalseTxt = "DMD_NO"
resetAudits.Default = False
connect(omTop.Signal5, resetAudits.parent)
connect(resetAudits.True, sh.resetBookings)
adjustmentItems = ReplicatorFocus()
connect(adjustments.Childs, adjustmentItems.input)
ballsPerGame = SettingX2()
ballsPerGame.EntryName = "DMD_BALLS_PER_GAME"
ballsPerGame.value_0 = "DMD_BALLS_3"
ballsPerGame.value_1 = "DMD_BALLS_5"
ballsPerGame.ExtraEasy = 1
ballsPerGame.Easy = 1
ballsPerGame.NormalFactory = 0
ballsPerGame.Hard = 0
ballsPerGame.ExtraHard = 0
ballSaverTime = SettingX4()
ballSaverTime.EntryName = "DMD_BALL_SAVER"
ballSaverTime.value_0 = "DMD_OFF"
ballSaverTime.value_1 = "DMD_SECONDS_5"
ballSaverTime.value_2 = "DMD_SECONDS_8"
ballSaverTime.value_3 = "DMD_SECONDS_12"
ballSaverTime.ExtraEasy = 3
ballSaverTime.Easy = 3
ballSaverTime.NormalFactory = 2
ballSaverTime.Hard = 1
ballSaverTime.ExtraHard = 0
cargoTime = SettingX4()
cargoTime.EntryName = "DMD_CARGO_TIME"
cargoTime.value_0 = "DMD_SECONDS_20"
cargoTime.value_1 = "DMD_SECONDS_30"
cargoTime.value_2 = "DMD_SECONDS_40"
cargoTime.value_3 = "DMD_SECONDS_60"
cargoTime.ExtraEasy = 3
cargoTime.Easy = 2
cargoTime.NormalFactory = 1
cargoTime.Hard = 0
cargoTime.ExtraHard = 0
stormTime = SettingX4()
stormTime.EntryName = "DMD_STORM_TIME"
stormTime.value_0 = "DMD_SECONDS_10"
stormTime.value_1 = "DMD_SECONDS_15"
stormTime.value_2 = "DMD_SECONDS_20"
stormTime.value_3 = "DMD_SECONDS_30"
stormTime.ExtraEasy = 3
stormTime.Easy = 3
stormTime.NormalFactory = 2
stormTime.Hard = 1
stormTime.ExtraHard = 0
connect(adjustmentItems.Signal1, ballsPerGame.parent)
connect(adjustmentItems.Signal2, ballSaverTime.parent)
connect(adjustmentItems.Signal3, cargoTime.parent)
connect(adjustmentItems.Signal4, stormTime.parent)
# A choice to its value: the case picks the output, the cast gives the value.
ballsChoice = ReplicatorINT()
connect(ballsPerGame.setted, ballsChoice.input)
ballsCase = CaseVOIDX2()
connect(ballsChoice.Signal1, ballsCase.case)
ballsApply = Cast_INT_VOID()
connect(ballsChoice.Signal2, ballsApply.cast)
connect(ballsApply.signal, ballsCase.input)
balls3 = Cast_VOID_INT()
balls3.data = 3
balls5 = Cast_VOID_INT()
balls5.data = 5
connect(ballsCase.Signal1, balls3.cast)
connect(ballsCase.Signal2, balls5.cast)
connect(balls3.signal, bm.setBallPerGame)
connect(balls5.signal, bm.setBallPerGame)
saverChoice = ReplicatorINT()
connect(ballSaverTime.setted, saverChoice.input)
saverCase = CaseVOIDX4()
connect(saverChoice.Signal1, saverCase.case)
saverApply = Cast_INT_VOID()
connect(saverChoice.Signal2, saverApply.cast)
connect(saverApply.signal, saverCase.input)
saverOff = Cast_VOID_FLOAT()
saverOff.data = 0.0
saver5 = Cast_VOID_FLOAT()
saver5.data = 5.0
saver8 = Cast_VOID_FLOAT()
saver8.data = 8.0
saver12 = Cast_VOID_FLOAT()
saver12.data = 12.0
connect(saverCase.Signal1, saverOff.cast)
connect(saverCase.Signal2, saver5.cast)
connect(saverCase.Signal3, saver8.cast)
connect(saverCase.Signal4, saver12.cast)
connect(saverOff.signal, saver.setDefaultTime)
connect(saver5.signal, saver.setDefaultTime)
connect(saver8.signal, saver.setDefaultTime)
connect(saver12.signal, saver.setDefaultTime)
cargoChoice = ReplicatorINT()
connect(cargoTime.setted, cargoChoice.input)
cargoCase = CaseVOIDX4()
connect(cargoChoice.Signal1, cargoCase.case)
cargoApply = Cast_INT_VOID()
connect(cargoChoice.Signal2, cargoApply.cast)
connect(cargoApply.signal, cargoCase.input)
cargo20 = Cast_VOID_FLOAT()
cargo20.data = 20.0
cargo30 = Cast_VOID_FLOAT()
cargo30.data = 30.0
cargo40 = Cast_VOID_FLOAT()
cargo40.data = 40.0
cargo60 = Cast_VOID_FLOAT()
cargo60.data = 60.0
connect(cargoCase.Signal1, cargo20.cast)
connect(cargoCase.Signal2, cargo30.cast)
connect(cargoCase.Signal3, cargo40.cast)
connect(cargoCase.Signal4, cargo60.cast)
connect(cargo20.signal, cargoTimer.setTimeout)
connect(cargo30.signal, cargoTimer.setTimeout)
connect(cargo40.signal, cargoTimer.setTimeout)
connect(cargo60.signal, cargoTimer.setTimeout)
stormChoice = ReplicatorINT()
connect(stormTime.setted, stormChoice.input)
stormCase = CaseVOIDX4()
connect(stormChoice.Signal1, stormCase.case)
stormApply = Cast_INT_VOID()
connect(stormChoice.Signal2, stormApply.cast)
connect(stormApply.signal, stormCase.input)
storm10 = Cast_VOID_FLOAT()
storm10.data = 10.0
storm15 = Cast_VOID_FLOAT()
storm15.data = 15.0
storm20 = Cast_VOID_FLOAT()
storm20.data = 20.0
storm30 = Cast_VOID_FLOAT()
storm30.data = 30.0
connect(stormCase.Signal1, storm10.cast)
connect(stormCase.Signal2, storm15.cast)
connect(stormCase.Signal3, storm20.cast)
connect(stormCase.Signal4, storm30.cast)
connect(storm10.signal, stormTimer.setTimeout)
connect(storm15.signal, stormTimer.setTimeout)
connect(storm20.signal, stormTimer.setTimeout)
connect(storm30.signal, stormTimer.setTimeout)
# The presets: every adjustment at once to its easy, factory or hard choice.
presets = PreSetter()
presetMenu = GUIMenu()
presetMenu.EntryName = "DMD_PRESETS"
presetMenu.tag = "C"
connect(omTop.Signal4, presetMenu.parent)
presetItems = ReplicatorFocus()
connect(presetMenu.Childs, presetItems.input)
presetEasy = GUIQuestion()
presetEasy.EntryName = "DMD_PRESET_EASY"
presetEasy.Line1 = "DMD_PRESET_EASY"
presetEasy.Line2 = "DMD_ARE_YOU_SURE"
presetEasy.TrueTxt = "DMD_YES"
presetEasy.FalseTxt = "DMD_NO"
presetEasy.Default = False
presetFactory = GUIQuestion()
presetFactory.EntryName = "DMD_PRESET_FACTORY"
presetFactory.Line1 = "DMD_PRESET_FACTORY"
presetFactory.Line2 = "DMD_ARE_YOU_SURE"
presetFactory.TrueTxt = "DMD_YES"
presetFactory.FalseTxt = "DMD_NO"
presetFactory.Default = False
presetHard = GUIQuestion()
presetHard.EntryName = "DMD_PRESET_HARD"
presetHard.Line1 = "DMD_PRESET_HARD"
presetHard.Line2 = "DMD_ARE_YOU_SURE"
presetHard.TrueTxt = "DMD_YES"
presetHard.FalseTxt = "DMD_NO"
presetHard.Default = False
connect(presetItems.Signal1, presetEasy.parent)
connect(presetItems.Signal2, presetFactory.parent)
connect(presetItems.Signal3, presetHard.parent)
connect(presetEasy.True, presets.resetEasySettings)
connect(presetFactory.True, presets.resetFactorySettings)
connect(presetHard.True, presets.resetHardSettings)
# The audits: games started, balls played, jackpots and modes started, also
# the rows of the pause menu's statistics.
auditItems = ReplicatorFocus()
connect(audits.Childs, auditItems.input)
gamesStarted = BookingINT()
gamesStarted.EntryName = "DMD_GAMES_STARTED"
gamesStarted.statRank = 1
ballsPlayed = BookingINT()
ballsPlayed.EntryName = "DMD_BALLS_PLAYED"
ballsPlayed.statRank = 2
jackpotsScored = BookingINT()
jackpotsScored.EntryName = "DMD_JACKPOTS"
jackpotsScored.statRank = 3
modesStarted = BookingINT()
modesStarted.EntryName = "DMD_MODES_STARTED"
modesStarted.statRank = 4
connect(auditItems.Signal1, gamesStarted.parent)
connect(auditItems.Signal2, ballsPlayed.parent)
connect(auditItems.Signal3, jackpotsScored.parent)
connect(auditItems.Signal4, modesStarted.parent)
countJackpots = BookingInterface_INT()
countJackpots.Booking = jackpotsScored
countModes = BookingInterface_INT()
countModes.Booking = modesStarted
countGames = BookingInterface_INT()
countGames.Booking = gamesStarted
countBalls = BookingInterface_INT()
countBalls.Booking = ballsPlayed
connect(gameStart.Signal4, countGames.inc)
connect(nextBall.Signal3, countBalls.inc)

# ---- scoring: the interfaces are the rules' resource owner's; each ball
# switches them on ----------------------------------------------------------
ballStartCast = Cast_INT_VOID()
ballStart = ReplicatorVOIDX8()
connect(ballStartCast.signal, ballStart.input)
connect(ballStart.Signal1, interfacesOn.input)
connect(ballStart.Signal2, attractShow.off)
connect(ballStart.Signal3, postUp.cast)
connect(ballStart.Signal4, buoyLetGo.input)
connect(ballStart.Signal5, parkSpares.input)
connect(ballStart.Signal6, resetLocks.input)
connect(ballStart.Signal7, modesEnd.input)
connect(ballStart.Signal8, ballLamps.input)
ballLamps = ReplicatorVOIDX4()
connect(ballLamps.Signal1, extraLamp.allOff)
connect(ballLamps.Signal2, saucerLamp.allOn)
connect(ballLamps.Signal3, kickLit.input)
interfacesOn = ReplicatorVOIDX12()
connect(interfacesOn.Signal1, bumper1I.setOn)
connect(interfacesOn.Signal2, bumper2I.setOn)
connect(interfacesOn.Signal3, slingLI.setOn)
connect(interfacesOn.Signal4, slingRI.setOn)
connect(interfacesOn.Signal5, spinnerI.setOn)
connect(interfacesOn.Signal9, variI.setOn)
connect(interfacesOn.Signal10, diverterI.setOn)
connect(interfacesOn.Signal11, wireRide.setOn)

bumper1I = BumperInterface()
bumper1I.Owner = modes
bumper1I.Resource = bumper1
bumper2I = BumperInterface()
bumper2I.Owner = modes
bumper2I.Resource = bumper2
# A bumper is worth 100,000, 1,000,000 while STORM runs (Value 1).
bumperScore = Score()
bumperScore.Score = 100000
stormBumperScore = Score()
stormBumperScore.Score = 1000000
bumperHit = ReplicatorVOIDX2()
connect(bumper1I.hit, bumperHit.input)
connect(bumper2I.hit, bumperHit.input)
connect(bumperHit.Signal1, bumperWay.input)
connect(bumperHit.Signal2, sndBumper.play)
bumperWay = SwitchVOIDX2()
bumperWay.Value = 0.0
bumperWay.limit_1 = 0.0
bumperWay.limit_2 = 1.0
connect(bumperWay.Signal1, bumperScore.point)
connect(bumperWay.Signal2, stormBumperScore.point)
slingLI = SlingShotInterface()
slingLI.Owner = modes
slingLI.Resource = slingL
slingRI = SlingShotInterface()
slingRI.Owner = modes
slingRI.Resource = slingR
slingScore = Score()
slingScore.Score = 10000
slingHit = ReplicatorVOIDX2()
connect(slingLI.hit, slingHit.input)
connect(slingRI.hit, slingHit.input)
connect(slingHit.Signal1, slingScore.point)
connect(slingHit.Signal2, sndSling.play)
spinnerI = SpinnerInterface()
spinnerI.Owner = modes
spinnerI.Resource = spinner
spinnerTurn = Cast_INT_VOID()
# A turn is worth 50,000, 500,000 while CARGO RUN runs (Value 1).
spinnerScore = Score()
spinnerScore.Score = 50000
cargoSpinnerScore = Score()
cargoSpinnerScore.Score = 500000
connect(spinnerI.rotate, spinnerTurn.cast)
spinnerHit = ReplicatorVOIDX2()
connect(spinnerTurn.signal, spinnerHit.input)
connect(spinnerHit.Signal1, spinnerWay.input)
connect(spinnerHit.Signal2, sndSpinner.play)
spinnerWay = SwitchVOIDX2()
spinnerWay.Value = 0.0
spinnerWay.limit_1 = 0.0
spinnerWay.limit_2 = 1.0
connect(spinnerWay.Signal1, spinnerScore.point)
connect(spinnerWay.Signal2, cargoSpinnerScore.point)

# ---- the upper flipper: on the right button with the lower right one -------
flipU = Arm()
flipU.geometry = "col_flipper_U"
rightUp = ReplicatorVOID()
rightDown = ReplicatorVOID()
connect(ctl.rightJustPressed, rightUp.input)
connect(rightUp.Signal1, flipR.PowerOn)
connect(rightUp.Signal2, flipU.PowerOn)
connect(ctl.rightJustReleased, rightDown.input)
connect(rightDown.Signal1, flipR.PowerOff)
connect(rightDown.Signal2, flipU.PowerOff)

# ---- the drop targets: each sinks when hit (its clip "down") and stays down
# for its player until the bank is complete; then the bank rises (clip "up")
dropCol1 = Collider()
dropCol1.geometry = "col_drop_1"
dropCol2 = Collider()
dropCol2.geometry = "col_drop_2"
dropCol3 = Collider()
dropCol3.geometry = "col_drop_3"
dropMech1 = MechanicsBase()
dropMech1.Animation = "drop_1"
dropMech1.clip0 = "up"
dropMech1.clip1 = "down"
dropMech2 = MechanicsBase()
dropMech2.Animation = "drop_2"
dropMech2.clip0 = "up"
dropMech2.clip1 = "down"
dropMech3 = MechanicsBase()
dropMech3.Animation = "drop_3"
dropMech3.clip0 = "up"
dropMech3.clip1 = "down"
dropLamp1 = LampList()
dropLamp1.Lamp_00 = lamp_drop_1
dropLamp1.Lamp_01 = lamp_drop_1
dropLamp2 = LampList()
dropLamp2.Lamp_00 = lamp_drop_2
dropLamp2.Lamp_01 = lamp_drop_2
dropLamp3 = LampList()
dropLamp3.Lamp_00 = lamp_drop_3
dropLamp3.Lamp_01 = lamp_drop_3
drop1 = Button()
drop1.Owner = modes
drop1.Collider = dropCol1
drop1.Mechanics = dropMech1
drop1.Lamps = dropLamp1
drop2 = Button()
drop2.Owner = modes
drop2.Collider = dropCol2
drop2.Mechanics = dropMech2
drop2.Lamps = dropLamp2
drop3 = Button()
drop3.Owner = modes
drop3.Collider = dropCol3
drop3.Mechanics = dropMech3
drop3.Lamps = dropLamp3
lampSwitch = GlobalLampOnOffHandler()
lampSwitch.OnFx = lampOn
lampSwitch.OffFx = lampOff
lampSwitch.BlinkFx = lampBlink
dropScore = Score()
dropScore.Score = 500000
dropHit = ReplicatorVOID()
connect(dropHit.Signal1, dropScore.point)
connect(dropHit.Signal2, sndTarget.play)
drop1Down = ReplicatorVOID()
connect(drop1.pressed, drop1Down.input)
connect(drop1Down.Signal1, dropHit.input)
connect(drop1Down.Signal2, bank.setOn1)
drop2Down = ReplicatorVOID()
connect(drop2.pressed, drop2Down.input)
connect(drop2Down.Signal1, dropHit.input)
connect(drop2Down.Signal2, bank.setOn2)
drop3Down = ReplicatorVOID()
connect(drop3.pressed, drop3Down.input)
connect(drop3Down.Signal1, dropHit.input)
connect(drop3Down.Signal2, bank.setOn3)
# The whole bank down: 10,000,000 and the extra ball lit, and a second later the
# bank rises again (each target's mechanism plays its "up" clip).
bank = BooleanFieldX3()
bankScore = Score()
bankScore.Score = 10000000
bankDone = ReplicatorVOIDX4()
connect(bank.allTurnedOn, bankDone.input)
connect(bankDone.Signal1, bankScore.point)
connect(bankDone.Signal2, bmi.extraBallReached)
connect(bankDone.Signal3, bankAgain.input)
bankAgain = DelayerVOID()
bankAgain.timeout = 1.0
connect(bankAgain.output, resetBank.input)
# Switching a target on raises it (its mechanism to state 0) and arms it
# again: at the game's start and when the bank was complete, never at a
# ball's start, so a player's dropped targets stay down.
resetBank = ReplicatorVOIDX4()
connect(resetBank.Signal1, bank.setAllOff)
connect(resetBank.Signal2, drop1.setOn)
connect(resetBank.Signal3, drop2.setOn)
connect(resetBank.Signal4, drop3.setOn)

# ---- the vari-target, the diverter and the crane's magnet -----------------
vari = VariTarget()
vari.geometry = "col_vari"
vari.strength = 40.0
vari.lockTime = 0.5
vari.velocity = 0.2
variI = VariTargetInterface()
variI.Owner = modes
variI.Resource = vari
variScore = Score()
variScore.Score = 250000
# One award a push: the target holds once a ball has driven it in.
variHit = ReplicatorVOIDX4()
connect(variI.targetLocked, variHit.input)
connect(variHit.Signal1, variScore.point)
connect(variHit.Signal2, sndTarget.play)
connect(variHit.Signal3, variCount.inc1)
diverter = Diverter()
diverter.geometry = "col_diverter"
diverter.mass = 0.01
diverterI = DiverterInterface()
diverterI.Owner = modes
diverterI.Resource = diverter
magnet = PointMagnet()
magnet.geometry = "mag_crane"
magnetI = PointMagnetInterface()
magnetI.Owner = modes
magnetI.Resource = magnet
magnetI.strength = 0.02

# ---- the lock: col_lock_post up (state 0) holds balls in the lock lane,
# down (state 1) lets them go ---------------------------------------------
lockPostCol = Collider()
lockPostCol.geometry = "col_lock_post"
lockPost = MechanicsBase()
lockPost.Animation = "lock_post"
lockPost.clip0 = "up"
lockPost.clip1 = "down"
lockPostCtl = MechanicsController()
lockPostCtl.Owner = modes
lockPostCtl.Resource = lockPost
# The rules ask the resolver for a state; it plays the clip that leads
# there ("up" from down to up, "down" from up to down) and hears back when
# the post has arrived.
lockRoute = SemiAbstractResolver_X2()
lockRoute.mechanics = lockPost
lockRoute.possibility_0_START_state = 1
lockRoute.possibility_0_END_state = 0
lockRoute.possibility_1_START_state = 0
lockRoute.possibility_1_END_state = 1
connect(lockRoute.goState, lockPostCtl.enterState)
connect(lockPostCtl.stateReached, lockRoute._stateReached)
postUp = Cast_VOID_INT()
postUp.data = 0
postDown = Cast_VOID_INT()
postDown.data = 1
connect(postUp.signal, lockRoute.enterState)
connect(postDown.signal, lockRoute.enterState)
lock = PolySensor()
lock.Geometry = "sen_lock"
lock.processEnabled = True
lockExit = PolySensor()
lockExit.Geometry = "sen_lock_exit"
lockExit.processEnabled = True
capture = BallCaptureInterface()
lockExitScore = Score()
lockExitScore.Score = 100000
connect(lockExit.entered, lockExitScore.point)

# ---- the kickback at the foot of the left outlane: a ball there is shot
# back up (the spring drawn and let go 0.2 s later) ------------------------
kickClip = Animation()
kickClip.Animation = "kickback"
kickback = AnimatedSpring()
kickback.geometry = "col_kickback"
kickback.mecha = kickClip
kickback.strength = 2.5
kickback.accleration = 4500.0
kickIn = PolySensor()
kickIn.Geometry = "sen_kickback"
kickIn.processEnabled = True
kickPull = Cast_VOID_FLOAT()
kickPull.data = 1.0
kickLet = Cast_VOID_FLOAT()
kickLet.data = 0.0
kickLater = DelayerVOID()
kickLater.timeout = 0.2
# It fires only while lit (lamp_kickback): lit at every ball and by a wire
# ramp run, used up by the shot.
kickGate = SwitchVOIDX1()
kickGate.Value = 0.0
kickGate.limit_1 = 1.0
connect(kickIn.entered, kickGate.input)
kickScore = Score()
kickScore.Score = 500000
kickFire = ReplicatorVOIDX8()
connect(kickGate.Signal1, kickFire.input)
connect(kickFire.Signal1, kickPull.cast)
connect(kickFire.Signal2, kickLater.input)
connect(kickFire.Signal3, kickScore.point)
connect(kickFire.Signal4, sndSling.play)
connect(kickFire.Signal5, kickUsed.cast)
connect(kickFire.Signal6, kickLamp.allOff)
kickUsed = Cast_VOID_FLOAT()
kickUsed.data = 0.0
connect(kickUsed.signal, kickGate.setValue)
kickArmed = Cast_VOID_FLOAT()
kickArmed.data = 1.0
connect(kickArmed.signal, kickGate.setValue)
kickLit = ReplicatorVOIDX2()
connect(kickLit.Signal1, kickArmed.cast)
connect(kickLit.Signal2, kickLamp.allOn)
connect(kickPull.signal, kickback.setTargetPosition)
connect(kickLater.output, kickLet.cast)
connect(kickLet.signal, kickback.setTargetPosition)

# ---- the wire ramp: a ball entering its mouth rides spl_wire to the left
# inlane ------------------------------------------------------------------
wireIn = PolySensor()
wireIn.Geometry = "sen_wire_in"
wireIn.processEnabled = True
wireOut = PolySensor()
wireOut.Geometry = "sen_wire_out"
wireOut.processEnabled = True
wire = AttachBallToSpline()
wire.spline = "spl_wire"
connect(wireIn.enteredList, wire.attach)
# A run (into the mouth, off at the exit within 4 s: the exit lies over the
# inlane, where a ball on the playfield passes too) is worth 2,500,000 and
# lights the kickback; in multiball it is the jackpot, 50,000,000 (Value 1).
wireRide = Ramp()
wireRide.Owner = modes
wireRide.head = wireIn
wireRide.tail = wireOut
wireRide.threshold = 4.0
wireScore = Score()
wireScore.Score = 2500000
jackpotScore = Score()
jackpotScore.Score = 50000000
wireRun = ReplicatorVOIDX4()
connect(wireRide.hit, wireRun.input)
connect(wireRun.Signal1, wireWay.input)
connect(wireRun.Signal2, kickLit.input)
wireWay = SwitchVOIDX2()
wireWay.Value = 0.0
wireWay.limit_1 = 0.0
wireWay.limit_2 = 1.0
wireSingle = ReplicatorVOIDX2()
connect(wireWay.Signal1, wireSingle.input)
connect(wireSingle.Signal1, wireScore.point)
connect(wireSingle.Signal2, showRamp.emit)
jackpot = ReplicatorVOIDX4()
connect(wireWay.Signal2, jackpot.input)
connect(jackpot.Signal1, jackpotScore.point)
connect(jackpot.Signal2, showJackpot.emit)
connect(jackpot.Signal3, countJackpots.inc)
connect(jackpot.Signal4, jackpotSound.input)
jackpotSound = ReplicatorVOIDX2()
connect(jackpotSound.Signal1, sndJackpot.play)
connect(jackpotSound.Signal2, voJackpot.play)

# ---- the diverter's lanes -------------------------------------------------
# Open, the flap lets a ball up the lane past sen_div_pass (1,000,000); shut
# (side 1 blocked, while CARGO RUN runs) it turns the ball into the side
# lane past sen_div_side: the cargo delivered, 5,000,000.
divPass = PolySensor()
divPass.Geometry = "sen_div_pass"
divPass.processEnabled = True
divSide = PolySensor()
divSide.Geometry = "sen_div_side"
divSide.processEnabled = True
divPassScore = Score()
divPassScore.Score = 1000000
divSideScore = Score()
divSideScore.Score = 5000000
connect(divPass.entered, divPassScore.point)
connect(divSide.entered, divSideScore.point)

# ---- the buoy: while STORM runs, a ball rolling over its mooring (sen_buoy)
# is caught on the buoy's chain (pend_buoy, at most 5 cm) and swings there
# for 2 s (2,500,000), then is let go; it stays in play meanwhile (the chain
# does not take it out of the ball count), and one ball swings at a time. --
buoy = PendulumBallConstraint()
buoy.geometry = "pend_buoy"
buoy.minLength = 0.0
buoy.maxLength = 0.05
buoySensor = PolySensor()
buoySensor.Geometry = "sen_buoy"
buoySensor.processEnabled = True
# Open while STORM runs (stormOn, stormOff) ...
buoyStorm = SwitchINTX1()
buoyStorm.Value = 0.0
buoyStorm.limit_1 = 1.0
buoyRough = Cast_VOID_FLOAT()
buoyRough.data = 1.0
buoyCalm = Cast_VOID_FLOAT()
buoyCalm.data = 0.0
connect(buoyRough.signal, buoyStorm.setValue)
connect(buoyCalm.signal, buoyStorm.setValue)
# ... and while no ball swings.
buoyFree = SwitchINTX1()
buoyFree.Value = 1.0
buoyFree.limit_1 = 1.0
buoyTaken = Cast_VOID_FLOAT()
buoyTaken.data = 0.0
buoyOpen = Cast_VOID_FLOAT()
buoyOpen.data = 1.0
connect(buoyTaken.signal, buoyFree.setValue)
connect(buoyOpen.signal, buoyFree.setValue)
connect(buoySensor.enteredList, buoyStorm.input)
connect(buoyStorm.Signal1, buoyFree.input)
buoyCatch = ReplicatorINTX4()
connect(buoyFree.Signal1, buoyCatch.input)
connect(buoyCatch.Signal1, buoy.attach)
connect(buoyCatch.Signal2, capture.unSetCaptured)
connect(buoyCatch.Signal3, buoyCaught.cast)
buoyCaught = Cast_INT_VOID()
buoyAward = ReplicatorVOIDX4()
connect(buoyCaught.signal, buoyAward.input)
connect(buoyAward.Signal1, buoyTaken.cast)
connect(buoyAward.Signal2, buoyScore.point)
connect(buoyAward.Signal3, sndLock.play)
connect(buoyAward.Signal4, buoySwing.input)
buoyScore = Score()
buoyScore.Score = 2500000
buoySwing = DelayerVOID()
buoySwing.timeout = 2.0
# Let go after the swing and at every ball's start.
buoyLetGo = ReplicatorVOIDX2()
connect(buoySwing.output, buoyLetGo.input)
connect(buoyLetGo.Signal1, buoy.reset)
connect(buoyLetGo.Signal2, buoyOpen.cast)

# ---- the saucer: a ball pull from pull_tail aims balls into its cup; a
# ball resting there is kicked out from saucer_rest -----------------------
pull = Vacuum()
pull.Tail = "pull_tail"
pull.Head = "pull_head"
pull.priority = 1
pull.processEnabled = False
saucer = PolySensor()
saucer.Geometry = "sen_saucer"
saucer.processEnabled = True
saucerKick = BallMoverNG()
saucerKick.Geometry = "saucer_rest"
saucerKick.autoStopVelocity = True
saucerKick.autoStopAngularVelocity = True
# A ball in the cup: 1,000,000 and CARGO RUN asked for; held at saucer_rest for
# a second, then pushed up out of the cup (away from saucer_kick, below it).
saucerOut = Explosion()
saucerOut.Geometry = "saucer_kick"
saucerOut.Radius = 0.06
saucerOut.Power = 40.0
saucerOut.MaxZ_distance = 1.0
saucerScore = Score()
saucerScore.Score = 1000000
saucerIn = ReplicatorINTX2()
connect(saucer.enteredList, saucerIn.input)
connect(saucerIn.Signal1, saucerKick.move)
connect(saucerIn.Signal2, saucerHit.cast)
saucerHit = Cast_INT_VOID()
saucerAward = ReplicatorVOIDX4()
connect(saucerHit.signal, saucerAward.input)
connect(saucerAward.Signal1, saucerScore.point)
connect(saucerAward.Signal2, sndLock.play)
connect(saucerAward.Signal3, saucerLater.input)
connect(saucerAward.Signal4, cargoReady.input)
# Only an idle CARGO RUN starts from the saucer: a paused one waits to go on
# with its own time.
cargoReady = SwitchVOIDX1()
cargoReady.Value = 1.0
cargoReady.limit_1 = 1.0
connect(cargoReady.Signal1, cargoTask.Start)
cargoBusy = Cast_VOID_FLOAT()
cargoBusy.data = 0.0
cargoFree = Cast_VOID_FLOAT()
cargoFree.data = 1.0
connect(cargoBusy.signal, cargoReady.setValue)
connect(cargoFree.signal, cargoReady.setValue)
saucerLater = DelayerVOID()
saucerLater.timeout = 1.0
connect(saucerLater.output, saucerOut.explode)

# ---- the slow lane: the left inlane brakes a ball running down it --------
# A slow box's coefficients stay with the ball it wrote them into: the ball
# leaving the lane gets the playfield's own back (none), or it would crawl
# for the rest of the game and never again climb out of the plunger lane.
slowLane = PolySensor()
slowLane.Geometry = "sen_slow"
slowLane.processEnabled = True
brake = SlowBox()
brake.v1 = 4.0
connect(slowLane.enteredList, brake.setup)
brakeOff = SlowBox()
brakeOff.angular_v2 = 0.0
connect(slowLane.leavedList, brakeOff.setup)
inlaneScore = Score()
inlaneScore.Score = 100000
connect(slowLane.entered, inlaneScore.point)

# ---- lamps: one light a lamp; groups in lamp lists, each shown by a light
# controller ------------------------------------------------------------------
lampOn = Flash()
lampOn.isOnAtBegin = True
lampOn.count = 0
lampOff = Flash()
lampOff.isOnAtBegin = False
lampOff.count = 0
lampBlink = Flash()
lampBlink.isOnAtBegin = True
lampBlink.onTime = 0.2
lampBlink.offTime = 0.2
lampBlink.count = -1
lamp_drop_1 = Light()
lamp_drop_1.geometry = "lamp_drop_1"
lamp_drop_1.intensity = 1.0
lamp_drop_2 = Light()
lamp_drop_2.geometry = "lamp_drop_2"
lamp_drop_2.intensity = 1.0
lamp_drop_3 = Light()
lamp_drop_3.geometry = "lamp_drop_3"
lamp_drop_3.intensity = 1.0
lamp_lock_1 = Light()
lamp_lock_1.geometry = "lamp_lock_1"
lamp_lock_1.intensity = 1.0
lamp_lock_2 = Light()
lamp_lock_2.geometry = "lamp_lock_2"
lamp_lock_2.intensity = 1.0
lamp_wire = Light()
lamp_wire.geometry = "lamp_wire"
lamp_wire.intensity = 1.0
lamp_saucer = Light()
lamp_saucer.geometry = "lamp_saucer"
lamp_saucer.intensity = 1.0
lamp_crane = Light()
lamp_crane.geometry = "lamp_crane"
lamp_crane.intensity = 1.0
lamp_kickback = Light()
lamp_kickback.geometry = "lamp_kickback"
lamp_kickback.intensity = 1.0
lamp_vari = Light()
lamp_vari.geometry = "lamp_vari"
lamp_vari.intensity = 1.0
lamp_shoot = Light()
lamp_shoot.geometry = "lamp_shoot"
lamp_shoot.intensity = 1.0
lamp_extra = Light()
lamp_extra.geometry = "lamp_extra"
lamp_extra.intensity = 1.0
# One handler a lamp (on, off, blinking), each player's own in hot-seat
# play; the attract show over all of them.
lock1Lamp = LampHandlerX1()
lock1Lamp.lamps = lamp_lock_1
lock2Lamp = LampHandlerX1()
lock2Lamp.lamps = lamp_lock_2
wireLamp = LampHandlerX1()
wireLamp.lamps = lamp_wire
saucerLamp = LampHandlerX1()
saucerLamp.lamps = lamp_saucer
craneLamp = LampHandlerX1()
craneLamp.lamps = lamp_crane
kickLamp = LampHandlerX1()
kickLamp.lamps = lamp_kickback
variLamp = LampHandlerX1()
variLamp.lamps = lamp_vari
shootLamp = LampHandlerX1()
shootLamp.lamps = lamp_shoot
extraLamp = LampHandlerX1()
extraLamp.lamps = lamp_extra
lock1Lamp.OnFx = lampOn
lock1Lamp.OffFx = lampOff
lock1Lamp.BlinkFx = lampBlink
lock1Lamp.priority = 5
lock2Lamp.OnFx = lampOn
lock2Lamp.OffFx = lampOff
lock2Lamp.BlinkFx = lampBlink
lock2Lamp.priority = 5
wireLamp.OnFx = lampOn
wireLamp.OffFx = lampOff
wireLamp.BlinkFx = lampBlink
wireLamp.priority = 5
saucerLamp.OnFx = lampOn
saucerLamp.OffFx = lampOff
saucerLamp.BlinkFx = lampBlink
saucerLamp.priority = 5
craneLamp.OnFx = lampOn
craneLamp.OffFx = lampOff
craneLamp.BlinkFx = lampBlink
craneLamp.priority = 5
kickLamp.OnFx = lampOn
kickLamp.OffFx = lampOff
kickLamp.BlinkFx = lampBlink
kickLamp.priority = 5
variLamp.OnFx = lampOn
variLamp.OffFx = lampOff
variLamp.BlinkFx = lampBlink
variLamp.priority = 5
shootLamp.OnFx = lampOn
shootLamp.OffFx = lampOff
shootLamp.BlinkFx = lampBlink
shootLamp.priority = 5
extraLamp.OnFx = lampOn
extraLamp.OffFx = lampOff
extraLamp.BlinkFx = lampBlink
extraLamp.priority = 5
# The shoot-again arrow blinks while the saver gives a drained ball back.
connect(saver.on, shootLamp.allBlink)
connect(saver.off, shootLamp.allOff)
allLamps = LampListX16()
allLamps.Lamp_00 = lamp_drop_1
allLamps.Lamp_01 = lamp_drop_2
allLamps.Lamp_02 = lamp_drop_3
allLamps.Lamp_03 = lamp_lock_1
allLamps.Lamp_04 = lamp_lock_2
allLamps.Lamp_05 = lamp_wire
allLamps.Lamp_06 = lamp_saucer
allLamps.Lamp_07 = lamp_crane
allLamps.Lamp_08 = lamp_kickback
allLamps.Lamp_09 = lamp_vari
allLamps.Lamp_10 = lamp_shoot
allLamps.Lamp_11 = lamp_extra
attractRun = RunningLight_idx()
attractRun.onTime = 0.25
attractRun.offTime = 0.25
attractRun.count = -1
attractRun.isOnAtBegin = True
attractRun.delta = 0.1
attractShow = LightController()
attractShow.prg = attractRun
attractShow.lamplist = allLamps
attractShow.priority = 7

# ---- the extra ball: lit by the drop bank, one a ball; the drain then gives
# the same ball again ----------------------------------------------------------
# The ball given again is ball 0, served to the plunger lane; the spares are
# parked, since the ball that drained may be one of them (the last ball of a
# multiball), and lying in the drain it would still count as in play.
bmi = BallManagerInterface()
extraLit = ReplicatorVOIDX2()
connect(bmi.extraBallAccepted, extraLit.input)
connect(extraLit.Signal1, extraLamp.allOn)
connect(extraLit.Signal2, showExtraBall.emit)
shootAgain = ReplicatorVOIDX4()
connect(bm.shootAgain, shootAgain.input)
connect(shootAgain.Signal1, extraLamp.allOff)
connect(shootAgain.Signal2, moveThenManual.input)
connect(shootAgain.Signal3, showShootAgain.emit)
connect(shootAgain.Signal4, parkSpares.input)

# ---- the lock: a ball rolling onto the raised post (sen_lock) is locked:
# a spare ball takes its place there (still, out of play) and the ball
# itself is served to the plunger lane again; the third ball in the lane
# starts multiball. Only the ball in play (ball 0) locks, only in
# single-ball play, and the locks go with the ball. --------------------------
lockGate = SwitchINTX1()
lockGate.Value = 1.0
lockGate.limit_1 = 1.0
connect(lock.enteredList, lockGate.input)
lockBall = ConstDiverterINTX1()
lockBall.limit_1 = 0
connect(lockGate.Signal1, lockBall.input)
lockScore = Score()
lockScore.Score = 2000000
lockAward = ReplicatorVOIDX2()
connect(lockBall.Signal1, lockAward.input)
connect(lockAward.Signal1, lockScore.point)
connect(lockAward.Signal2, lockCount.inc1)
lockCount = IntNumber()
lockCount.Number = 0
lockChanged = ReplicatorINTX2()
connect(lockCount.changed, lockChanged.input)
connect(lockChanged.Signal1, lockNews.input)
connect(lockChanged.Signal2, lockStep.input)
# "BALL 1 LOCKED" and "BALL 2 LOCKED" only: the third ball's news is the
# multiball's, which would share the message line in the same frame, and
# the count going back to 0 at a ball's start is no news.
lockNews = ConstDiverterINTX2()
lockNews.limit_1 = 0
lockNews.limit_2 = 3
connect(lockNews.Else, lockNumber.point)
lockNumber = Point2Str()
lockNumber.convertMillion = False
connect(lockNumber.str, showLock.emitWithData)
lockStep = ConstDiverterINTX3()
lockStep.limit_1 = 1
lockStep.limit_2 = 2
lockStep.limit_3 = 3
connect(lockStep.Signal3, multiballStart.input)
lockMover1 = BallMoverNG()
lockMover1.Geometry = "lock_rest_1"
lockMover1.autoStopVelocity = True
lockMover1.autoStopAngularVelocity = True
lockMover2 = BallMoverNG()
lockMover2.Geometry = "lock_rest_2"
lockMover2.autoStopVelocity = True
lockMover2.autoStopAngularVelocity = True
spare1 = Cast_VOID_INT()
spare1.data = 1
spare2 = Cast_VOID_INT()
spare2.data = 2
lockOne = ReplicatorVOIDX4()
connect(lockStep.Signal1, lockOne.input)
connect(lockOne.Signal1, lock1Lamp.allOn)
connect(lockOne.Signal2, hold1.cast)
connect(lockOne.Signal3, savedBall.input)
hold1 = Cast_VOID_INT()
hold1.data = 1
connect(hold1.signal, lockMover1.move)
lockTwo = ReplicatorVOIDX4()
connect(lockStep.Signal2, lockTwo.input)
connect(lockTwo.Signal1, lock2Lamp.allOn)
connect(lockTwo.Signal2, hold2.cast)
connect(lockTwo.Signal3, savedBall.input)
hold2 = Cast_VOID_INT()
hold2.data = 2
connect(hold2.signal, lockMover2.move)

# The spares parked under the apron: still and out of play (in attract and
# at every ball).
parkMover1 = BallMoverNG()
parkMover1.Geometry = "park_1"
parkMover1.autoStopVelocity = True
parkMover1.autoStopAngularVelocity = True
parkMover2 = BallMoverNG()
parkMover2.Geometry = "park_2"
parkMover2.autoStopVelocity = True
parkMover2.autoStopAngularVelocity = True
spare1Still = Cast_VOID_BOOL()
spare1Still.data = False
spare2Still = Cast_VOID_BOOL()
spare2Still.data = False
connect(spare1Still.signal, ball2.physics)
connect(spare2Still.signal, ball3.physics)
parkSpares = ReplicatorVOIDX4()
connect(parkSpares.Signal1, spare1Still.cast)
connect(parkSpares.Signal2, spare2Still.cast)
connect(parkSpares.Signal3, spare1.cast)
connect(parkSpares.Signal4, spare2.cast)
park1 = ReplicatorINTX2()
connect(spare1.signal, park1.input)
connect(park1.Signal1, parkMover1.move)
connect(park1.Signal2, capture.setCaptured)
park2 = ReplicatorINTX2()
connect(spare2.signal, park2.input)
connect(park2.Signal1, parkMover2.move)
connect(park2.Signal2, capture.setCaptured)

# ---- multiball: the post drops, the ball in the lane rolls out and the two
# locked balls follow, each once the one before has rolled clear; the
# jackpot is lit on the wire ramp, the saver is off, the music changes (the
# camera manager shows the whole table from above while more than one ball
# plays). A drained ball leaves play; with one ball left multiball is over.
multiballStart = ReplicatorVOIDX12()
connect(multiballStart.Signal1, postDown.cast)
connect(multiballStart.Signal2, releaseFirst.input)
connect(multiballStart.Signal3, releaseSecond.input)
connect(multiballStart.Signal4, lockClosed.cast)
connect(multiballStart.Signal5, multiDrain.cast)
connect(multiballStart.Signal6, threeBalls.cast)
connect(multiballStart.Signal7, jackpotLit.cast)
connect(multiballStart.Signal8, wireLamp.allBlink)
connect(multiballStart.Signal9, bmi.saveBallOff)
connect(multiballStart.Signal10, showMultiball.emit)
connect(multiballStart.Signal11, multiballMusic.play)
connect(multiballStart.Signal12, multiballSound.input)
multiballSound = ReplicatorVOIDX2()
connect(multiballSound.Signal1, sndMultiball.play)
connect(multiballSound.Signal2, voMultiball.play)
releaseFirst = DelayerVOID()
releaseFirst.timeout = 0.8
releaseSecond = DelayerVOID()
releaseSecond.timeout = 1.4
spare1Free = Cast_VOID_BOOL()
spare1Free.data = True
spare2Free = Cast_VOID_BOOL()
spare2Free.data = True
connect(spare1Free.signal, ball2.physics)
connect(spare2Free.signal, ball3.physics)
free1 = ReplicatorVOIDX2()
connect(releaseFirst.output, free1.input)
connect(free1.Signal1, spare1Free.cast)
connect(free1.Signal2, free1Index.cast)
free1Index = Cast_VOID_INT()
free1Index.data = 1
connect(free1Index.signal, capture.unSetCaptured)
free2 = ReplicatorVOIDX2()
connect(releaseSecond.output, free2.input)
connect(free2.Signal1, spare2Free.cast)
connect(free2.Signal2, free2Index.cast)
free2Index = Cast_VOID_INT()
free2Index.data = 2
connect(free2Index.signal, capture.unSetCaptured)
lockClosed = Cast_VOID_FLOAT()
lockClosed.data = 0.0
lockOpen = Cast_VOID_FLOAT()
lockOpen.data = 1.0
connect(lockClosed.signal, lockGate.setValue)
connect(lockOpen.signal, lockGate.setValue)
multiDrain = Cast_VOID_FLOAT()
multiDrain.data = 1.0
singleDrain = Cast_VOID_FLOAT()
singleDrain.data = 0.0
connect(multiDrain.signal, multiballDrain.setValue)
connect(singleDrain.signal, multiballDrain.setValue)
jackpotLit = Cast_VOID_FLOAT()
jackpotLit.data = 1.0
jackpotOut = Cast_VOID_FLOAT()
jackpotOut.data = 0.0
connect(jackpotLit.signal, wireWay.setValue)
connect(jackpotOut.signal, wireWay.setValue)
# The balls in multiball, counted down by the drains.
mbBalls = IntNumber()
mbBalls.Number = 0
threeBalls = Cast_VOID_INT()
threeBalls.data = 3
connect(threeBalls.signal, mbBalls.set)
mbDrained = ReplicatorINTX2()
connect(mbDrained.Signal1, capture.setCaptured)
connect(mbDrained.Signal2, mbDrainCount.cast)
mbDrainCount = Cast_INT_VOID()
connect(mbDrainCount.signal, mbBalls.dec1)
mbLast = ConstDiverterINTX1()
mbLast.limit_1 = 1
connect(mbBalls.changed, mbLast.input)
connect(mbLast.Signal1, multiballEnd.input)
multiballEnd = ReplicatorVOIDX4()
connect(multiballEnd.Signal1, singleBall.input)
connect(multiballEnd.Signal2, postUp.cast)
connect(multiballEnd.Signal3, multiballMusic.restore)
singleBall = ReplicatorVOIDX8()
connect(singleBall.Signal1, singleDrain.cast)
connect(singleBall.Signal2, jackpotOut.cast)
connect(singleBall.Signal3, wireLamp.allOff)
connect(singleBall.Signal4, lock1Lamp.allOff)
connect(singleBall.Signal5, lock2Lamp.allOff)
connect(singleBall.Signal6, noMultiball.cast)
noMultiball = Cast_VOID_INT()
noMultiball.data = 0
connect(noMultiball.signal, mbBalls.set)
# Every ball starts in single-ball play with the lock open and no ball
# locked.
resetLocks = ReplicatorVOIDX4()
zeroLocks = Cast_VOID_INT()
zeroLocks.data = 0
connect(zeroLocks.signal, lockCount.set)
connect(resetLocks.Signal1, zeroLocks.cast)
connect(resetLocks.Signal2, lockOpen.cast)
connect(resetLocks.Signal3, singleBall.input)
multiballMusic = JukeBox()
multiballMusic.sample = sndMusicMultiball

# ---- the modes: CARGO RUN (priority 1) and STORM (priority 2) under one task
# manager. The higher one runs; one started while a higher one runs waits,
# one running when a higher one starts is paused and continues with the
# time it had left. Each ends on its timer or with the ball. ----------------
tasks = TaskManager()
cargoTask = TaskPausable()
cargoTask.TaskManager = tasks
cargoTask.priority = 1
stormTask = TaskPausable()
stormTask.TaskManager = tasks
stormTask.priority = 2
cargoTimer = DelayerVOID()
cargoTimer.timeout = 30.0
cargoTimer.PauseMode = "Pause"
stormTimer = DelayerVOID()
stormTimer.timeout = 20.0
stormTimer.PauseMode = "Pause"
connect(cargoTimer.output, cargoTask.Stop)
connect(stormTimer.output, stormTask.Stop)

# CARGO RUN: the crane's magnet grabs a ball for 2 s, lets go for 1 s, and
# again; the spinner is worth 500,000 a turn; the diverter is shut, sending
# balls into the side lane (5,000,000).
cargoStart = ReplicatorVOIDX8()
connect(cargoTask.Started, cargoStart.input)
connect(cargoStart.Signal1, cargoTimer.input)
connect(cargoStart.Signal2, cargoOn.input)
connect(cargoStart.Signal3, showCargo.emit)
connect(cargoStart.Signal4, countModes.inc)
connect(cargoStart.Signal5, cargoBusy.cast)
connect(cargoStart.Signal6, saucerLamp.allOff)
connect(cargoStart.Signal7, voCargo.play)
cargoResume = ReplicatorVOIDX2()
connect(cargoTask.Continue, cargoResume.input)
connect(cargoResume.Signal1, cargoTimer.cont)
connect(cargoResume.Signal2, cargoOn.input)
cargoHold = ReplicatorVOIDX2()
connect(cargoTask.Pause, cargoHold.input)
connect(cargoHold.Signal1, cargoTimer.pause)
connect(cargoHold.Signal2, cargoOff.input)
cargoEnd = ReplicatorVOIDX4()
connect(cargoTask.Stopped, cargoEnd.input)
connect(cargoEnd.Signal1, cargoTimer.cancel)
connect(cargoEnd.Signal2, cargoOff.input)
connect(cargoEnd.Signal3, cargoFree.cast)
connect(cargoEnd.Signal4, saucerLamp.allOn)
cargoOn = ReplicatorVOIDX8()
connect(cargoOn.Signal1, cargoValue.cast)
connect(cargoOn.Signal2, diverterI.side1_Block)
connect(cargoOn.Signal3, craneGrab.input)
connect(cargoOn.Signal4, craneLamp.allBlink)
cargoOff = ReplicatorVOIDX8()
connect(cargoOff.Signal1, plainValue.cast)
connect(cargoOff.Signal2, diverterI.side1_Open)
connect(cargoOff.Signal3, craneHold.cancel)
connect(cargoOff.Signal4, craneRest.cancel)
connect(cargoOff.Signal5, magnetI.off)
connect(cargoOff.Signal6, craneLamp.allOff)
cargoValue = Cast_VOID_FLOAT()
cargoValue.data = 1.0
plainValue = Cast_VOID_FLOAT()
plainValue.data = 0.0
connect(cargoValue.signal, spinnerWay.setValue)
connect(plainValue.signal, spinnerWay.setValue)
craneGrab = ReplicatorVOIDX2()
connect(craneGrab.Signal1, magnetI.on)
connect(craneGrab.Signal2, craneHold.input)
craneHold = DelayerVOID()
craneHold.timeout = 2.0
craneDrop = ReplicatorVOIDX2()
connect(craneHold.output, craneDrop.input)
connect(craneDrop.Signal1, magnetI.off)
connect(craneDrop.Signal2, craneRest.input)
craneRest = DelayerVOID()
craneRest.timeout = 1.0
connect(craneRest.output, craneGrab.input)

# STORM: started by every third vari-target hit; the bumpers are worth 1,000,000,
# the ball pull draws balls into the saucer and the buoy catches balls.
variCount = IntNumber()
variCount.Number = 0
variThird = ConstDiverterINTX1()
variThird.limit_1 = 3
connect(variCount.changed, variThird.input)
stormAsk = ReplicatorVOIDX2()
connect(variThird.Signal1, stormAsk.input)
connect(stormAsk.Signal1, zeroVari.cast)
connect(stormAsk.Signal2, stormTask.Start)
zeroVari = Cast_VOID_INT()
zeroVari.data = 0
connect(zeroVari.signal, variCount.set)
stormStart = ReplicatorVOIDX8()
connect(stormTask.Started, stormStart.input)
connect(stormStart.Signal1, stormTimer.input)
connect(stormStart.Signal2, stormOn.input)
connect(stormStart.Signal3, showStorm.emit)
connect(stormStart.Signal4, countModes.inc)
connect(stormStart.Signal5, voStorm.play)
stormEnd = ReplicatorVOIDX2()
connect(stormTask.Stopped, stormEnd.input)
connect(stormEnd.Signal1, stormTimer.cancel)
connect(stormEnd.Signal2, stormOff.input)
stormOn = ReplicatorVOIDX4()
connect(stormOn.Signal1, stormValue.cast)
connect(stormOn.Signal2, pull.enableProcess)
connect(stormOn.Signal3, variLamp.allBlink)
connect(stormOn.Signal4, buoyRough.cast)
stormOff = ReplicatorVOIDX4()
connect(stormOff.Signal1, calmValue.cast)
connect(stormOff.Signal2, pull.disableProcess)
connect(stormOff.Signal3, variLamp.allOff)
connect(stormOff.Signal4, buoyCalm.cast)
stormValue = Cast_VOID_FLOAT()
stormValue.data = 1.0
calmValue = Cast_VOID_FLOAT()
calmValue.data = 0.0
connect(stormValue.signal, bumperWay.setValue)
connect(calmValue.signal, bumperWay.setValue)

# Both modes end with the ball: the waiting one first, so the running one's
# end resumes nothing.
modesEnd = ReplicatorVOIDX8()
connect(modesEnd.Signal1, cargoTask.Stop)
connect(modesEnd.Signal2, stormTask.Stop)
connect(modesEnd.Signal3, cargoTimer.cancel)
connect(modesEnd.Signal4, stormTimer.cancel)
connect(modesEnd.Signal5, cargoOff.input)
connect(modesEnd.Signal6, stormOff.input)
connect(modesEnd.Signal7, zeroVari.cast)
connect(modesEnd.Signal8, cargoFree.cast)
